/*
 * Checks how a lookup chooses between the text stored in a domain's preferences file, the store's
 * fallback values and the default the caller passes. Stored text wins, a stored value of another
 * type leads straight to the caller's default, and a missing key or unusable file leaves the
 * choice to the fallback. The fixture points the preferences folder at a scratch folder, and tests
 * change the file under a living store because each lookup reads it again. Later tests apply the
 * same rules to the process's own settings through Global.
 */
#include "Settings/Global.h"
#include "Settings/GlobalStore.h"
#include "Settings/PreferencesFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using corvanti::Settings::GlobalStore;
using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;
namespace PreferencesFile = corvanti::Settings::PreferencesFile;

const char* const kDomain = "org.example.corvanti-test";

Json::Value Fallback()
{
    Json::Value fallback(Json::objectValue);
    fallback["gui_host"] = "fallback-host";
    fallback["gui_port"] = "1111";
    // Not text on purpose: a fallback of another type is passed over and the caller's default is
    // returned.
    fallback["number"] = 7;
    return fallback;
}

struct Case
{
    const char* what;
    // nullptr and "" are different cases: the first leaves no file at all, the second makes a file
    // of zero length.
    const char* stored; // file content; nullptr: no file
    const char* key;
    const char* defaultValue;
    const char* expected;
};

// The default differs from the fallback in each row where both could apply, so the result shows
// which one was used. With 4242 stored for gui_port the answer is the default "11235", neither
// "4242" nor the fallback "1111".
const Case kCases[] = {
    {"missing file, fallback text", nullptr, "gui_host", "d", "fallback-host"},
    {"missing file, no fallback", nullptr, "proxy_settings", "d", "d"},
    {"stored text", R"({"gui_host": "10.0.0.1"})", "gui_host", "d", "10.0.0.1"},
    {"stored empty text is text", R"({"gui_host": ""})", "gui_host", "d", ""},
    {"stored text, other key falls back", R"({"gui_host": "10.0.0.1"})", "gui_port", "d", "1111"},
    {"stored number hides the fallback", R"({"gui_port": 4242})", "gui_port", "11235", "11235"},
    {"stored null hides the fallback", R"({"gui_port": null})", "gui_port", "11235", "11235"},
    {"stored object hides the fallback", R"({"gui_port": {"a": "b"}})", "gui_port", "11235", "11235"},
    {"stored true hides the fallback", R"({"gui_port": true})", "gui_port", "11235", "11235"},
    {"fallback number is not text", nullptr, "number", "d", "d"},
    {"not JSON: no stored values", R"({"gui_host": "10.0.0.1")", "gui_host", "d", "fallback-host"},
    {"empty file: no stored values", "", "gui_host", "d", "fallback-host"},
    {"array: no stored values", R"(["gui_host"])", "gui_host", "d", "fallback-host"},
    {"text after the object: no stored values", R"({"gui_host": "x"} {})", "gui_host", "d", "fallback-host"},
    {"UTF-8 text comes back as it is", "{\"gui_host\": \"h\xc3\xb6st\"}", "gui_host", "d", "h\xc3\xb6st"},
    {"keys are case-sensitive", R"({"GUI_HOST": "x"})", "gui_host", "d", "fallback-host"},
};

class GlobalSettings : public ::testing::Test
{
protected:
    // The order of these members matters: the folder must exist before its path goes into the
    // environment, and it is destroyed after the variable has been released.
    ScratchFolder scratch;
    ScopedEnv prefsDir{"CORVANTI_PREFERENCES_DIR", scratch.Path().c_str()};
    GlobalStore store{kDomain, Fallback()};

    // Writes to the path that PathFor gives, so the test and the store agree on the file. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void Store(const std::string& content)
    {
        ASSERT_TRUE(ScratchFolder::WriteFile(PreferencesFile::PathFor(kDomain), content));
    }
};

TEST_F(GlobalSettings, FallbackRules)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ::unlink(PreferencesFile::PathFor(kDomain).c_str());
        // The file of the previous row has just been removed, so a row with nullptr really runs
        // without one. Testing the pointer rather than the text lets "" create an empty file.
        if (c.stored)
            Store(c.stored);
        EXPECT_EQ(store.Get(c.key, c.defaultValue), c.expected);
    }
}

TEST_F(GlobalSettings, NullKeyGivesTheDefault)
{
    // If a null key were treated as an empty one, the lookup would find this entry and return
    // "empty key".
    Store(R"({"": "empty key"})");
    EXPECT_EQ(store.Get(nullptr, "d"), "d");
}

TEST_F(GlobalSettings, UnusableFilesGiveNoStoredValues)
{
    // A folder in the file's place, an oversized file and nesting beyond the parser's limit.
    ASSERT_EQ(::mkdir(PreferencesFile::PathFor(kDomain).c_str(), 0700), 0);
    EXPECT_EQ(store.Get("gui_host", "d"), "fallback-host");
    // The folder has to go before Store can write a file under the same name.
    ASSERT_EQ(::rmdir(PreferencesFile::PathFor(kDomain).c_str()), 0);

    // Valid JSON with more than 2097152 bytes of padding. Had it been read, the answer would be
    // "big", so the fallback shows that the size alone ruled it out.
    Store("{\"gui_host\": \"big\", \"pad\": \"" + std::string(2 << 20, 'x') + "\"}");
    EXPECT_EQ(store.Get("gui_host", "d"), "fallback-host");

    // Brackets nested 100000 deep. If this were parsed, the stored array would hide the fallback
    // and give "d"; the fallback shows that the whole file was discarded.
    Store("{\"gui_host\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(store.Get("gui_host", "d"), "fallback-host");
}

TEST_F(GlobalSettings, EveryLookupReadsTheFileAgain)
{
    Store(R"({"gui_host": "first"})");
    EXPECT_EQ(store.Get("gui_host", "d"), "first");
    Store(R"({"gui_host": "second"})");
    EXPECT_EQ(store.Get("gui_host", "d"), "second");
    // Removing the file must bring the fallback back, so the last stored text may not be
    // remembered.
    ASSERT_EQ(::unlink(PreferencesFile::PathFor(kDomain).c_str()), 0);
    EXPECT_EQ(store.Get("gui_host", "d"), "fallback-host");
}

TEST_F(GlobalSettings, DomainThatWouldLeaveTheFolderNamesNoFile)
{
    // Seen from the folder "sub", the domain "../escape" would lead to this very file. It exists
    // and can be read, so getting the fallback instead of "outside" shows that the name was
    // refused.
    ASSERT_TRUE(ScratchFolder::WriteFile(scratch / "escape.json", R"({"gui_host": "outside"})"));
    ASSERT_EQ(::mkdir((scratch / "sub").c_str(), 0700), 0);
    // Takes the place of the fixture's folder until the end of this test.
    ScopedEnv inner("CORVANTI_PREFERENCES_DIR", (scratch / "sub").c_str());
    for (const char* domain : {"../escape", "", ".hidden"}) {
        SCOPED_TRACE(domain);
        GlobalStore odd(domain, Fallback());
        EXPECT_EQ(odd.Get("gui_host", "d"), "fallback-host");
    }
}

TEST(PreferencesFolder, EnvironmentChoosesTheFolder)
{
    {
        // A null value removes the variable, and the block limits the change to these two checks.
        ScopedEnv unset("CORVANTI_PREFERENCES_DIR", nullptr);
        EXPECT_EQ(PreferencesFile::Directory(), "/etc/corvanti");
        EXPECT_EQ(PreferencesFile::PathFor("com.example"), "/etc/corvanti/com.example.json");
    }
    {
        // An empty variable counts as unset; otherwise the files would be looked for in the root
        // folder.
        ScopedEnv empty("CORVANTI_PREFERENCES_DIR", "");
        EXPECT_EQ(PreferencesFile::Directory(), "/etc/corvanti");
    }
    ScopedEnv set("CORVANTI_PREFERENCES_DIR", "/srv/prefs");
    EXPECT_EQ(PreferencesFile::PathFor("com.example"), "/srv/prefs/com.example.json");
}

// The process's own settings: domain and fallbacks from the resource folder's Info.json.
class ProcessGlobalSettings : public GlobalSettings
{
protected:
    // Worked out at each call, because the path depends on the environment variable that the
    // fixture sets.
    std::string ProcessFile() { return PreferencesFile::PathFor(corvanti::Settings::Global::Domain()); }
};

TEST_F(ProcessGlobalSettings, DomainAndFallbacksComeFromTheInformationDictionary)
{
    using namespace corvanti::Settings;
    EXPECT_EQ(Global::Domain(), "com.norwyn.corvanti.global");
    // The scratch folder holds no file for this domain, so these texts are the process's
    // fallbacks.
    EXPECT_EQ(Global::Get("gui_host", "d"), "127.0.0.1");
    EXPECT_EQ(Global::Get("gui_port", "d"), "11235");
    EXPECT_EQ(Global::Get("proxy_settings", "{}"), "{}");
    // A null default becomes empty text instead of being used to build a string, which would be
    // undefined behaviour.
    EXPECT_EQ(Global::Get("proxy_settings", nullptr), "");
    EXPECT_EQ(Global::Get("proxy_settings", std::string("x")), "x");
}

TEST_F(ProcessGlobalSettings, StoredNumberHidesTheFallbackText)
{
    using namespace corvanti::Settings;
    ASSERT_TRUE(ScratchFolder::WriteFile(ProcessFile(), R"({"gui_port": 4242, "gui_host": "192.0.2.1"})"));
    EXPECT_EQ(Global::Get("gui_port", Global::Default::gui_port), "11235");
    // The line above cannot tell the default from the fallback, as both are "11235". A different
    // default shows that the stored number really hides the fallback.
    EXPECT_EQ(Global::Get("gui_port", "other"), "other");
    EXPECT_EQ(Global::Get("gui_host", Global::Default::gui_host), "192.0.2.1");
}

TEST_F(ProcessGlobalSettings, ConcurrentLookupsAgree)
{
    using namespace corvanti::Settings;
    ASSERT_TRUE(ScratchFolder::WriteFile(ProcessFile(), R"({"gui_host": "192.0.2.9"})"));
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Each round overwrites the slot, so only the last of the 50 results is compared; the
            // earlier rounds are there to make the threads overlap.
            for (int n = 0; n < 50; ++n)
                seen[i] = Global::Get("gui_host", "d") + "/" + Global::Get("gui_port", "d");
        });
    for (std::thread& t : threads)
        t.join();
    // The host comes from the file and the port from the fallback, so each result draws on both
    // sources.
    for (const std::string& s : seen)
        EXPECT_EQ(s, "192.0.2.9/11235");
}

TEST(GlobalDefaults, Texts)
{
    // The same texts as the process's fallbacks, so callers that pass these defaults get the same
    // answer whether a value is absent or stored with the wrong type.
    EXPECT_STREQ(corvanti::Settings::Global::Default::gui_host, "127.0.0.1");
    EXPECT_STREQ(corvanti::Settings::Global::Default::gui_port, "11235");
}

} // namespace
