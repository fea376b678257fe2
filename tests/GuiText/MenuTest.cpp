/*
 * Checks how menu titles are replaced by texts from the "MainMenu" table. localizeMenu joins a
 * given prefix and the untranslated titles with underscores, looks the result up in German and
 * then in English, and goes down into submenus. The menus are therefore built with the titles that
 * the keys are made of. In the menu bar the "Apple" menu is keyed by CFBundleName from Info.json
 * instead of by its title.
 */
#include "LocalizerFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

class MenuTranslation : public LocalizerFixture
{
protected:
    void SetUp() override
    {
        LocalizerFixture::SetUp();
        WriteInfo({{"CFBundleName", "Corvanti"}});
        WriteTable("en", "MainMenu", {{"MainMenu_Corvanti", "Corvanti App"},
                                      {"MainMenu_Corvanti_About", "About it"},
                                      {"MainMenu_File", "File (en)"},
                                      {"MainMenu_File_Save", "Save (en)"},
                                      {"MainMenu_File_Export", "Export (en)"},
                                      {"MainMenu_File_Export_Zip", "As zip (en)"},
                                      {"LocalDevice_Lock", "Lock it"}});
        WriteTable("de", "MainMenu", {{"MainMenu_File", "Ablage"}, {"MainMenu_File_Save", "Sichern"}});
    }
};

TEST_F(MenuTranslation, NestedItemsGetKeysFromTheirUntranslatedTitles)
{
    QMenuBar bar;
    QMenu* app = bar.addMenu("Apple");
    QAction* about = app->addAction("About");
    QMenu* file = bar.addMenu("File");
    QAction* save = file->addAction("Save");
    QAction* separator = file->addSeparator();
    QMenu* exportMenu = file->addMenu("Export");
    QAction* zip = exportMenu->addAction("Zip");
    QAction* unknown = exportMenu->addAction("Unknown");
    // Has no title to make a key from, so it must stay empty and not show a bare prefix.
    QAction* untitled = file->addAction(QString());

    // "Zip" gets the key "MainMenu_File_Export_Zip" even though "File" itself becomes "Ablage":
    // the parts come from the titles before translation. "Unknown" is in neither table, so its key
    // becomes its text.
    Localizer::localizeMenu(&bar, "MainMenu", "MainMenu");

    EXPECT_EQ(app->title(), "Corvanti App");
    EXPECT_EQ(app->menuAction()->text(), "Corvanti App");
    EXPECT_EQ(about->text(), "About it");
    EXPECT_EQ(file->title(), "Ablage");
    EXPECT_EQ(save->text(), "Sichern");
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(exportMenu->title(), "Export (en)");
    EXPECT_EQ(zip->text(), "As zip (en)");
    EXPECT_EQ(unknown->text(), "MainMenu_File_Export_Unknown");
    EXPECT_TRUE(untitled->text().isEmpty());
}

TEST_F(MenuTranslation, AContextMenuUsesItsOwnName)
{
    QMenu menu("Device");
    QAction* lock = menu.addAction("Lock");
    QAction* forget = menu.addAction("Forget");
    // The prefix passed here starts the keys, not the menu's title "Device": "Lock" is looked up
    // as "LocalDevice_Lock".
    Localizer::localizeMenu(&menu, "LocalDevice", "MainMenu");
    EXPECT_EQ(lock->text(), "Lock it");
    EXPECT_EQ(forget->text(), "LocalDevice_Forget");
    EXPECT_EQ(menu.title(), "Device") << "the menu itself is not an item";

    QAction single("Save");
    // A single item needs the prefix of the menu it would be in, here giving "MainMenu_File_Save".
    Localizer::localizeMenuItem(&single, "MainMenu_File", "MainMenu");
    EXPECT_EQ(single.text(), "Sichern");
}

TEST_F(MenuTranslation, TheApplicationMenuFollowsTheBundleName)
{
    WriteInfo({{"CFBundleName", "Renamed"}});
    // This replaces the English table, so no "MainMenu_Corvanti" entry is left that could supply
    // the titles.
    WriteTable("en", "MainMenu", {{"MainMenu_Renamed", "Renamed menu"}, {"MainMenu_Renamed_About", "About Renamed"}});
    Localizer::setResourceFolder(Path(""));
    QMenuBar bar;
    QMenu* app = bar.addMenu("Apple");
    QAction* about = app->addAction("About");
    Localizer::localizeMenu(&bar, "MainMenu", "MainMenu");
    EXPECT_EQ(app->title(), "Renamed menu");
    EXPECT_EQ(about->text(), "About Renamed");
}
