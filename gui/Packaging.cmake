# Installation and the client's Debian package. The layout keeps the resource-folder rule:
# <prefix>/bin/corvanti and corvanti-admin, <prefix>/share/corvanti/ the resources.
include(GNUInstallDirs)

install(TARGETS corvanti corvanti-admin RUNTIME DESTINATION bin)
install(DIRECTORY ${CORVANTI_RESOURCE_DIR}/ DESTINATION share/corvanti)

# polkit's action for the helper, naming it by its installed path, so that pkexec shows our
# message; "auth_admin_keep" lets polkit keep the granted permission for a few minutes, so the
# steps of one setup run usually ask once, but a later step may ask again.
set(CORVANTI_POLICY_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/com.norwyn.corvanti.admin.policy.in)
install(CODE "
  set(CORVANTI_ADMIN_PATH \"\${CMAKE_INSTALL_PREFIX}/bin/corvanti-admin\")
  configure_file(\"${CORVANTI_POLICY_TEMPLATE}\" \"${CMAKE_CURRENT_BINARY_DIR}/com.norwyn.corvanti.admin.policy\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/com.norwyn.corvanti.admin.policy\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions\")
")

include(Desktop.cmake)

# The package's changelog, compressed as Debian wants it (best compression, no name or time in
# the gzip header). The version has no Debian revision, so the package is a native one and its
# changelog is "changelog.gz".
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvanti)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norwyn")
set(CPACK_PACKAGE_CONTACT "Norwyn <support@norwyn.com>")
# The summary must not start with the package's name; the lines below it (at most 80 characters
# each) are the long description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "USB devices and serial ports shared over the network")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The desktop client of the Corvanti service. It shares the USB devices and"
  "serial ports of this computer with the account's other computers and with"
  "invited users, and connects theirs here, through the Corvanti service"
  "running on this computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Besides the libraries: pkexec starts the helper, zip saves the logs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec, zip")
# Purging the package removes its system-wide logs and data.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
