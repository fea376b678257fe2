# What a Linux desktop expects of an installed program: its launcher, its icon in the hicolor
# theme, the AppStream description that software centres show, and the package's copyright file.
set(CORVANTI_APP_ID com.norwyn.corvanti)
set(CORVANTI_DESKTOP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/desktop)

install(FILES ${CORVANTI_DESKTOP_DIR}/${CORVANTI_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/corvanti.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${CORVANTI_APP_ID}.svg)
foreach(size 48 256)
  install(FILES ${CORVANTI_DESKTOP_DIR}/icons/${size}/${CORVANTI_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

configure_file(${CORVANTI_DESKTOP_DIR}/${CORVANTI_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${CORVANTI_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${CORVANTI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CORVANTI_DESKTOP_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvanti)
