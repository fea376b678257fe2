/*
 * Checks how the product version is put together from the information dictionary and where that
 * dictionary comes from. The rules are tried on small dictionaries made from JSON text, including
 * the messages written to standard error. The later tests take the source Info.json as the truth
 * and compare the process's version, its user agent and both loaded copies with it.
 */
#include "Platform/InfoDictionary.h"
#include "Platform/Platform.h"
#include "Platform/ResourceFolder.h"

#include "JsonFromText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace Platform = corvanti::Platform;

const char* const kNoList =
    "platform: Info.plist should be bundled or embedded into binary (to '__TEXT.__info_plist' section)\n";
const char* const kNoKeys = "platform: Info.plist should contain both 'CFBundleVersion' and 'CFBundleShortVersionString'\n";

struct VersionCase
{
    const char* what;
    const char* info; // nullptr: no dictionary at all
    const char* version;
    // A std::string because the case without a dictionary expects two messages joined, while the
    // other entries have one or none.
    std::string err;
};

const VersionCase kVersions[] = {
    {"both keys", R"({"CFBundleShortVersionString": "2.0", "CFBundleVersion": "123"})", "2.0.123", ""},
    {"no CFBundleVersion", R"({"CFBundleShortVersionString": "2.0"})", "0", kNoKeys},
    {"no CFBundleShortVersionString", R"({"CFBundleVersion": "123"})", "0", kNoKeys},
    {"empty dictionary", "{}", "0", kNoKeys},
    {"version that is not text", R"({"CFBundleShortVersionString": "2.0", "CFBundleVersion": 123})", "0", kNoKeys},
    {"other characters read as ASCII", "{\"CFBundleShortVersionString\": \"2.0\xce\xb2\", \"CFBundleVersion\": \"7\"}",
     "2.0?.7", ""},
    {"no dictionary", nullptr, "0", std::string(kNoList) + kNoKeys},
};

TEST(ProductVersion, Rules)
{
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(c.what);
        Json::Value info;
        if (c.info)
            info = JsonFromText(c.info);
        ::testing::internal::CaptureStderr();
        // A null pointer stands for no dictionary and gives both messages; an empty one gives only
        // the message about the keys. With "2.0" and "123" the result is "2.0.123". In the
        // non-ASCII case two bytes form one character and become a single question mark.
        std::string version = Platform::ProductVersionFromInfo(c.info ? &info : nullptr);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(err, c.err);
    }
}

TEST(ProductVersion, UserAgent)
{
    EXPECT_EQ(Platform::UserAgentForVersion("2.0.123"), "Corvanti/2.0.123 (Macintosh; Intel Mac OS X)");
    EXPECT_EQ(Platform::UserAgentForVersion("0"), "Corvanti/0 (Macintosh; Intel Mac OS X)");
}

std::string ReadSourceInfo()
{
    std::ifstream in(std::string(CORVANTI_TEST_SOURCE_DIR) + "/../resources/Info.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProductVersion, ProcessVersionComesFromTheBuiltInDictionary)
{
    Json::Value source = JsonFromText(ReadSourceInfo());
    std::string expected =
        source["CFBundleShortVersionString"].asString() + "." + source["CFBundleVersion"].asString();

    // Sized beforehand, so each thread writes its own element and no lock is needed. Eight callers
    // at once must all get the same complete version.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Platform::GetProductVersion(); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& v : seen)
        EXPECT_EQ(v, expected);
    EXPECT_EQ(Platform::GetUserAgent(), "Corvanti/" + expected + " (Macintosh; Intel Mac OS X)");
}

TEST(InformationDictionary, EmbeddedAndResourceFolderCopiesAreTheSource)
{
    Json::Value source = JsonFromText(ReadSourceInfo());
    Json::Value embedded, bundle;
    ASSERT_TRUE(Platform::LoadEmbeddedInfo(embedded));
    ASSERT_TRUE(Platform::LoadBundleInfo(bundle));
    EXPECT_EQ(embedded, source);
    EXPECT_EQ(bundle, source);
    // The two comparisons above would also hold if a key were missing everywhere, so its presence
    // and type are checked on the source itself.
    for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion",
                            "GlobalSettingsDomain"})
        EXPECT_TRUE(source[key].isString()) << key;
    EXPECT_TRUE(source["GlobalSettingsDefaults"].isObject());
    EXPECT_TRUE(source["Installers"].isObject());
}

TEST(InformationDictionary, ResourceFolderLiesBesideTheExecutable)
{
    std::string folder = Platform::ResourceFolder();
    // Guards the subtraction below: the suffix is 19 characters long, and a shorter folder would
    // make the unsigned difference wrap around.
    ASSERT_GT(folder.size(), std::string("/../share/corvanti/").size());
    EXPECT_EQ(folder.substr(folder.size() - 19), "/../share/corvanti/");
    char found[PATH_MAX], expected[PATH_MAX];
    // realpath removes the ".." and follows links, so two spellings of the same folder compare
    // equal. It fails if the folder does not exist.
    ASSERT_NE(::realpath(folder.c_str(), found), nullptr);
    ASSERT_NE(::realpath(CORVANTI_RESOURCE_DIR, expected), nullptr);
    EXPECT_STREQ(found, expected);
}

TEST(PlatformFacts, SystemTypeAndRoot)
{
    EXPECT_EQ(Platform::GetSystemType(), "OSX");
    EXPECT_EQ(Platform::IsLaunchedAsRoot(), ::geteuid() == 0);
}

} // namespace
