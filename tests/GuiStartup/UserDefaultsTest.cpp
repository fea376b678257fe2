// The user defaults: stored values over registered ones, a change notice per key that ends
// with its observer, and the defaults file of the resource folder.

#include "settings/DefaultsFile.h"
#include "ScratchFolder.h"
#include "settings/UserDefaults.h"

#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

using corvanti::test::ScratchFolder;

namespace {

// Each call opens its own QSettings on the same defaults.ini, so two calls with one folder stand
// for two runs of the program. The UserDefaults takes over the QSettings.
std::unique_ptr<UserDefaults> MakeDefaults(const ScratchFolder& folder)
{
    return std::make_unique<UserDefaults>(
        std::make_unique<QSettings>(QString::fromStdString(folder / "defaults.ini"), QSettings::IniFormat));
}

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndLastAcrossInstances)
{
    ScratchFolder folder;
    auto defaults = MakeDefaults(folder);
    // With nothing stored or registered, a key reads as an invalid QVariant, and as 0 when asked
    // for as an integer.
    EXPECT_FALSE(defaults->valueForKey("loglevel").isValid());
    EXPECT_EQ(defaults->integerForKey("logrotate_size_kb"), 0);

    defaults->registerDefaults({{"loglevel", "info"}, {"logrotate_size_kb", 5000}, {"logrotate_time_h", 0.5}});
    EXPECT_EQ(defaults->stringForKey("loglevel"), QString("info"));
    EXPECT_EQ(defaults->integerForKey("logrotate_size_kb"), 5000);
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("logrotate_time_h"), 0.5);

    defaults->setValue("loglevel", "debug");
    defaults->setValue("showTraffic", false);
    EXPECT_EQ(defaults->stringForKey("loglevel"), QString("debug"));
    // The first instance goes before the second opens the file: the destructor of QSettings writes
    // out what is still pending, here "debug" and the false.
    defaults.reset();

    // A new instance reads the stored text back; the registration is not stored.
    auto again = MakeDefaults(folder);
    EXPECT_EQ(again->stringForKey("loglevel"), QString("debug"));
    // An INI file holds text, so the stored false comes back as the string "false" and must still
    // read as a boolean.
    EXPECT_FALSE(again->boolForKey("showTraffic"));
    EXPECT_FALSE(again->valueForKey("logrotate_size_kb").isValid());
    again->registerDefaults({{"loglevel", "info"}});
    // Removing the stored "debug" uncovers the "info" registered just above. This instance needs
    // that registration of its own, as the first one's was lost with it.
    again->removeValueForKey("loglevel");
    EXPECT_EQ(again->stringForKey("loglevel"), QString("info"));
}

// An administrator or the user changes the stored file while the program runs: by making it,
// by replacing it (as editors and QSettings do), by writing it in place, by removing it.
TEST(UserDefaults, ChangesThatOthersMakeToTheStoredFileAreAnnounced)
{
    ScratchFolder folder;
    auto defaults = MakeDefaults(folder);
    defaults->registerDefaults({{"loglevel", "info"}});
    // Both lists are declared before the observer and so outlive it, locals being destroyed in
    // reverse order. The callbacks hold references to them for as long as the observer exists.
    QStringList heard;
    QStringList others;
    QObject observer;
    defaults->observe("loglevel", &observer, [&](const QVariant& value) { heard << value.toString(); });
    defaults->observe("showTraffic", &observer, [&](const QVariant& value) { others << value.toString(); });

    const std::string path = folder / "defaults.ini";
    const auto replace = [&](const std::string& text) {
        ASSERT_TRUE(ScratchFolder::WriteFile(path + ".new", text));
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    };
    // The stream is a temporary, so the text is flushed and the file closed by the end of the
    // statement. The file keeps its inode, unlike in replace.
    const auto inPlace = [&](const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
    // Runs the event loop until the whole history matches, for at most 20 seconds. Comparing the
    // full list makes an unexpected extra notice fail the test too.
    const auto hears = [&](const QStringList& expected) {
        return QTest::qWaitFor([&] { return heard == expected; }, 20000);
    };

    // Makes the file for the first time. The "info" that comes before "error" in the list is the
    // call that observe makes at once.
    replace("[General]\nloglevel=error\n");
    ASSERT_TRUE(hears({"info", "error"})) << heard.join(',').toStdString();
    // (Of another length: QSettings takes a file of the same size and time as unchanged.)
    replace("[General]\nloglevel=warning\n");
    ASSERT_TRUE(hears({"info", "error", "warning"})) << heard.join(',').toStdString();
    // "verbose" has as many letters as "warning"; the added showTraffic line is what makes the
    // file longer.
    inPlace("[General]\nloglevel=verbose\nshowTraffic=true\n");
    ASSERT_TRUE(hears({"info", "error", "warning", "verbose"})) << heard.join(',').toStdString();
    // The empty string is the first notice of a key without a value. The two level changes before
    // this write added nothing here.
    EXPECT_EQ(others, QStringList({"", "true"}));
    // Another key changes: the level's observer hears nothing.
    inPlace("[General]\nloglevel=verbose\nshowTraffic=false\n");
    // Waiting for the third showTraffic notice shows that the new content has been read, so the
    // count of level notices can then be checked without a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return others.size() == 3; }, 20000));
    EXPECT_EQ(heard.size(), 4);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(hears({"info", "error", "warning", "verbose", "info"})) << heard.join(',').toStdString();
}

TEST(UserDefaults, ObserversHearTheirKeyAtOnceAndOnEveryChangeUntilTheyGo)
{
    ScratchFolder folder;
    auto defaults = MakeDefaults(folder);
    defaults->registerDefaults({{"loglevel", "info"}});

    QStringList heard;
    auto observer = std::make_unique<QObject>();
    defaults->observe("loglevel", observer.get(), [&](const QVariant& value) { heard << value.toString(); });
    EXPECT_EQ(heard, QStringList({"info"}));

    defaults->setValue("showNodeId", true); // another key
    defaults->setValue("loglevel", "error");
    defaults->setValue("loglevel", "error"); // no change
    defaults->removeValueForKey("loglevel"); // back to the registered value
    // With no stored value over it, a new registered value changes what the key reads as, so this
    // counts as a change as well.
    defaults->registerDefaults({{"loglevel", "verbose"}});
    EXPECT_EQ(heard, QStringList({"info", "error", "info", "verbose"}));

    observer.reset();
    defaults->setValue("loglevel", "off");
    EXPECT_EQ(heard.size(), 4);
}

TEST(DefaultsFile, TheResourceFolderHoldsEveryDefault)
{
    const QVariantMap values = ReadDefaultsFile(QString(CORVANTI_RESOURCE_DIR) + "/Corvanti.defaults.json");
    EXPECT_EQ(values.value("loglevel").toString(), QString("info"));
    EXPECT_EQ(values.value("logrotate_size_kb").toInt(), 5000);
    EXPECT_DOUBLE_EQ(values.value("logrotate_time_h").toDouble(), 24.0);
    EXPECT_EQ(values.value("logrotate_backups").toInt(), 5);
    // The type is checked, not the value, because a JSON string such as "false" would also convert
    // to a boolean.
    for (const char* key : {"showTraffic", "showNodeId", "showOfflineNodes"})
        EXPECT_EQ(values.value(key).typeId(), QMetaType::Bool) << key;
}

TEST(DefaultsFile, MissingOrBrokenFileRegistersNothing)
{
    ScratchFolder folder;
    // Valid JSON, but an array has no keys to register; the other file breaks off before its
    // value.
    ASSERT_TRUE(ScratchFolder::WriteFile(folder / "array.json", "[1, 2]"));
    ASSERT_TRUE(ScratchFolder::WriteFile(folder / "broken.json", "{\"loglevel\": "));
    for (const char* name : {"missing.json", "array.json", "broken.json", ""}) {
        const QVariantMap values = ReadDefaultsFile(QString::fromStdString(folder / name));
        EXPECT_TRUE(values.isEmpty()) << name;
        auto defaults = MakeDefaults(folder);
        defaults->registerDefaults(values);
        EXPECT_EQ(defaults->stringForKey("loglevel"), QString()) << name;
        EXPECT_EQ(defaults->integerForKey("logrotate_backups"), 0) << name;
    }
}

} // namespace
