/*
 * Checks the lookup of texts against string tables written to a temporary folder: the order of
 * fallbacks, tables that are absent or broken, and how long the development language's folder
 * stays held. The fixture makes "de" the current language, and "en" serves as the development
 * language. Localizer is used through static calls, so its state is shared between tests and the
 * fixture has to point it at a new folder before each one and put it back afterwards. A table that
 * is already held goes on answering after its file is rewritten, so the lifetime tests wait or
 * clean before they expect new text.
 */
#include "LocalizerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

struct LookupCase
{
    const char* key;
    const char* table;
    const char* localized;    // current language, then development language, then the key
    const char* nonlocalized; // development language, then the key
};

// An empty table name stands for "Localizable". No table falls back to another one:
// "development-only" exists in the English "Localizable" but not in "Other", so asking "Other" for
// it gives the key.
const LookupCase kLookups[] = {
    {"both", "", "beide", "both (en)"},
    {"development-only", "", "only in English", "only in English"},
    {"current-only", "", "nur Deutsch", "current-only"},
    {"nowhere", "", "nowhere", "nowhere"},
    {"marked-missing", "", "marked (en)", "marked (en)"},
    {"both", "Other", "anders", "other (en)"},
    {"development-only", "Other", "development-only", "development-only"},
};

} // namespace

class LocalizerLookup : public LocalizerFixture
{
protected:
    void SetUp() override
    {
        LocalizerFixture::SetUp();
        WriteTable("en", "Localizable", {{"both", "both (en)"}, {"development-only", "only in English"},
                                         {"marked-missing", "marked (en)"}});
        // A translation that is the not-found marker counts as missing.
        WriteTable("de", "Localizable", {{"both", "beide"}, {"current-only", "nur Deutsch"},
                                         {"marked-missing", "__NOT_FOUND__"}});
        WriteTable("en", "Other", {{"both", "other (en)"}});
        WriteTable("de", "Other", {{"both", "anders"}});
    }
};

TEST_F(LocalizerLookup, CurrentLanguageThenDevelopmentLanguageThenTheKey)
{
    for (const LookupCase& c : kLookups) {
        const QString key = QString::fromLatin1(c.key);
        const QString table = QString::fromLatin1(c.table);
        EXPECT_EQ(Localizer::localizedStringForKey(key, table), QString::fromUtf8(c.localized)) << c.key << " " << c.table;
        EXPECT_EQ(Localizer::nonlocalizedStringForKey(key, table), QString::fromUtf8(c.nonlocalized)) << c.key << " " << c.table;
        // Leaving the table out must give the same as an empty name. The one-argument
        // nonLocalizedStringForKey and the two-argument nonlocalizedStringForKey differ in
        // spelling and are separate functions, so both are checked.
        if (table.isEmpty()) {
            EXPECT_EQ(Localizer::localizedStringForKey(key), QString::fromUtf8(c.localized)) << c.key;
            EXPECT_EQ(Localizer::nonLocalizedStringForKey(key), QString::fromUtf8(c.nonlocalized)) << c.key;
        }
    }
}

TEST_F(LocalizerLookup, ALanguageWithoutTablesFallsBackForEveryKey)
{
    // No "fr" folder exists. "current-only" is in the German table alone and comes back as the
    // key, so a language that was current earlier is no fallback.
    Localizer::setCurrentLanguage("fr");
    EXPECT_EQ(Localizer::localizedStringForKey("both"), "both (en)");
    EXPECT_EQ(Localizer::localizedStringForKey("current-only"), "current-only");
}

TEST_F(LocalizerLookup, ButtonTitlesComeFromTheirKeys)
{
    // Replaces the whole German table from SetUp. The keys mix hyphens, underscores and a dot, and
    // each title method has to ask for exactly its own spelling.
    WriteTable("de", "Localizable", {{"button-ok", "Gut"}, {"cancel.button", "Abbrechen"}, {"button-yes", "Ja"},
                                     {"button_no", "Nein"}, {"button_dont-show", "Nicht mehr zeigen"}});
    Localizer::setResourceFolder(Path(""));
    EXPECT_EQ(Localizer::okButtonTitle(), "Gut");
    EXPECT_EQ(Localizer::cancelButtonTitle(), "Abbrechen");
    EXPECT_EQ(Localizer::yesButtonTitle(), "Ja");
    EXPECT_EQ(Localizer::noButtonTitle(), "Nein");
    EXPECT_EQ(Localizer::dontShowAgainButtonTitle(), "Nicht mehr zeigen");
}

TEST_F(LocalizerFixture, WithoutTheDevelopmentFolderEveryFallbackGivesTheKey)
{
    WriteTable("de", "Localizable", {{"here", "hier"}, {"marked", "__NOT_FOUND__"}});
    EXPECT_TRUE(Localizer::nativBundle().isEmpty());
    EXPECT_EQ(Localizer::localizedStringForKey("here"), "hier");
    // The marker is not shown as a text, and with no English table to turn to the key is what
    // remains.
    EXPECT_EQ(Localizer::localizedStringForKey("marked"), "marked");
    EXPECT_EQ(Localizer::nonLocalizedStringForKey("here"), "here");
    // Nothing is held, so the folder is found as soon as it exists.
    EXPECT_FALSE(Localizer::isNativBundleHeld());
    WriteTable("en", "Localizable", {{"marked", "now there"}});
    EXPECT_EQ(Localizer::localizedStringForKey("marked"), "now there");
    EXPECT_EQ(Localizer::nativBundle(), QDir(Path("")).filePath("en.lproj"));
}

TEST_F(LocalizerFixture, BrokenOrForeignTablesReadAsEmpty)
{
    ASSERT_TRUE(QDir().mkpath(Path("en.lproj")));
    QFile broken(Path("en.lproj/Localizable.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The closing brace is missing, so this does not parse and "key" must not give "text".
    broken.write("{\"key\": \"text\"");
    // Closing flushes the buffered text; before that a lookup could find the file empty.
    broken.close();
    // A value that is not a string counts as missing: 5 is not turned into "5".
    WriteTable("de", "Localizable", {{"number", 5}});
    EXPECT_EQ(Localizer::localizedStringForKey("key"), "key");
    EXPECT_EQ(Localizer::localizedStringForKey("number"), "number");
}

TEST_F(LocalizerFixture, TheDevelopmentFolderIsHeldFromLoadingUntilItsLifetimeEnds)
{
    WriteTable("en", "Localizable", {{"key", "first"}});
    // Set before the first lookup, because loading the folder is what starts its lifetime.
    Localizer::setNativBundleLifetime(300ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Localizer::nonLocalizedStringForKey("key"), "first");
    EXPECT_TRUE(Localizer::isNativBundleHeld());

    // The held tables answer until the folder is dropped; use does not keep it alive.
    WriteTable("en", "Localizable", {{"key", "second"}});
    EXPECT_EQ(Localizer::nonLocalizedStringForKey("key"), "first");
    // The macro runs the event loop between tries, so a timer can fire. It also repeats the
    // lookup, which would hold the folder for good if use extended its lifetime; 10000 ms is only
    // the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(Localizer::nonLocalizedStringForKey("key") == "second", 10000);
    // The clock started before the folder was loaded, so seeing "second" in under 300 ms would
    // mean that the folder was dropped too early.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(Localizer::isNativBundleHeld()) << "the lookup that saw the change loaded the folder again";
}

TEST_F(LocalizerFixture, TheDefaultLifetimeIsFiveSecondsAndCleaningDropsAtOnce)
{
    WriteTable("en", "Localizable", {{"key", "first"}});
    ASSERT_FALSE(Localizer::nativBundle().isEmpty());
    QTimer* timer = nullptr;
    // The lifetime runs on a single-shot timer that is a child of the application. The
    // nativBundle() call above loaded the folder and so started it.
    for (QTimer* candidate : QCoreApplication::instance()->findChildren<QTimer*>())
        if (candidate->isActive() && candidate->isSingleShot())
            timer = candidate;
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_GT(timer->remainingTime(), 4000);

    Localizer::cleanNativBundle();
    EXPECT_FALSE(Localizer::isNativBundleHeld());
    // The pointer is used after cleaning, so cleaning has to stop the timer and not delete it.
    EXPECT_FALSE(timer->isActive());
    WriteTable("en", "Localizable", {{"key", "second"}});
    EXPECT_EQ(Localizer::nonLocalizedStringForKey("key"), "second");
}
