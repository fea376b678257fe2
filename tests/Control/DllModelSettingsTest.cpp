/*
 * Checks how CDllModel finds, reads and merges its settings file, corvanti.cfg, using real files
 * and permissions. Most tests build a temporary home in the parent, optionally with a file in it,
 * then run their assertions in a child that creates its own model there. Reads are compared with
 * the exact defaults text or with a styled object, which tells a fallback from a file that was
 * parsed. Writes are judged by their return value and by the bytes left on disk, since a refused
 * merge must leave the old file as it was.
 */
#include "DllModel.h"

#include "ControlTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace corvanti::control;
using control_test::Compact;
using control_test::ReadText;
using control_test::RunAsUser;
using control_test::TempFolder;
using control_test::WriteText;

namespace {

// Compared byte for byte, including the final newline. A read that falls back returns exactly this
// one-line text, while a read that used the file returns indented text, so the two cannot be
// confused even when their members are equal.
const std::string defaultsText = "{\"compress\":\"bestspeed\",\"reconnect\":\"true\"}\n";

std::string SettingsFolder(const TempFolder& home)
{
    return home.Path() + "/.local/share/corvanti";
}

std::string SettingsFile(const TempFolder& home)
{
    return SettingsFolder(home) + "/corvanti.cfg";
}

// Prepares the home folder with a settings file (when given) before the child runs.
void PrepareHome(const TempFolder& home, const std::optional<std::string>& content)
{
    // The last folder is made separately so that it gets an explicit mode of 0700. mkdir also
    // fails on an existing folder, so the check proves that the home was fresh.
    std::filesystem::create_directories(home.Path() + "/.local/share");
    ASSERT_EQ(::mkdir(SettingsFolder(home).c_str(), 0700), 0);
    if (content) {
        ASSERT_TRUE(WriteText(SettingsFile(home), *content));
    }
}

// Runs body in a child process of an ordinary user whose HOME is the folder.
void AsUserAt(const TempFolder& home, const std::function<void(CDllModel&)>& body)
{
    // HOME is changed inside the child and before Create, so the model sees the temporary home
    // from its first step and the environment of the test runner stays as it was.
    RunAsUser(home.Path(), [&] {
        ::setenv("HOME", home.Path().c_str(), 1);
        std::shared_ptr<CDllModel> model = CDllModel::Create();
        body(*model);
    });
}

// A styled object: one member per line (comments of the file are kept).
void ExpectStyled(const std::string& text, const std::string& compact)
{
    // The text is parsed and written again before comparing, so spacing and comments don't matter
    // here. jsoncpp keeps object members sorted by name, so the expected text must list them
    // alphabetically: compress, other, reconnect.
    EXPECT_EQ(Compact(JsonFromText(text)), compact);
    // A line break, three spaces and a quote mark the start of an indented member. An object
    // written on one line passes the comparison above but fails here.
    EXPECT_NE(text.find("\n   \""), std::string::npos) << text;
}

// One row of the FileStates table. An empty optional has its own meaning in each field: no file on
// disk, the exact defaults text as the result, or a file the merge must leave alone. It differs
// from an empty string, which creates a file of zero bytes.
struct SettingsCase
{
    const char* name;
    std::optional<std::string> file;
    // The read's result: the defaults' exact text, or the compact form of the styled text.
    std::optional<std::string> read;
    // The expected return value of the merge, which is false wherever the existing file can't
    // serve as its base.
    bool written;
    // The file after the merge of {"compress": "bestsize"}: unchanged, or this compact object.
    std::optional<std::string> after;
};

}

// PrepareHome is not called here, so the stat below also shows that the data folder exists once
// the path has been asked for, without the test having made it.
TEST(DllModelSettings, PathIsInTheDataFolderOfHome)
{
    TempFolder home;
    AsUserAt(home, [&](CDllModel& model) {
        EXPECT_EQ(model.GetDllSettingsPath(), SettingsFile(home));
        struct stat info;
        EXPECT_EQ(::stat(SettingsFolder(home).c_str(), &info), 0);
    });
}

// The data folder belongs to another user: there is no settings file at all, and nothing is
// read from or written to the folder the process happens to run in.
TEST(DllModelSettings, RefusedDataFolderMeansNoSettingsFile)
{
    corvanti::testing::LogCapture& log = corvanti::testing::LogCapture::Instance();
    TempFolder scratch;
    const std::string home = scratch.Path() + "/home";
    const std::string work = scratch.Path() + "/work";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    // A decoy in the working folder. If an empty folder path ended up as a relative file name, the
    // reads below would give "no" instead of "bestspeed", and the save would change this file.
    const std::string stray = work + "/corvanti.cfg";
    ASSERT_TRUE(WriteText(stray, "{\"compress\":\"no\"}"));
    RunAsUser(scratch.Path(), [&] {
        // The data folder resolves to one of root's.
        std::filesystem::create_directories(home + "/.local/share");
        // The link target exists and can be entered, so a check for mere existence would accept
        // it. The refusal has to come from who owns the folder.
        ASSERT_EQ(::symlink("/", (home + "/.local/share/corvanti").c_str()), 0);
        ::setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(::chdir(work.c_str()), 0);
        std::shared_ptr<CDllModel> model = CDllModel::Create();
        EXPECT_EQ(model->GetDllSettingsPath(), "");
        EXPECT_EQ(model->GetDefaultConnectParameters(), defaultsText);
        EXPECT_EQ(model->GetDefaultCompress(), "bestspeed");

        // The mark is taken after the reads, so the count covers what the failed save logs and
        // nothing from before it.
        const size_t mark = log.Mark();
        EXPECT_FALSE(model->SetDefaultConnectParameters("{\"compress\":\"bestsize\"}"));
        // Each comparison adds 0 or 1. The total must be exactly 1, so the failure is neither
        // silent nor reported twice.
        size_t errors = 0;
        for (const auto& entry : log.Since(mark))
            errors += entry.level == 1 && entry.text.find("cannot save corvanti.cfg: there is no usable data folder") !=
                                              std::string::npos;
        EXPECT_EQ(errors, 1u);
        std::string text;
        ASSERT_TRUE(ReadText(stray, text));
        EXPECT_EQ(text, "{\"compress\":\"no\"}");
    });
}

TEST(DllModelSettings, DefaultsText)
{
    EXPECT_EQ(CDllModel::Create()->DefaultDefaultConnectParameters(), defaultsText);
}

TEST(DllModelSettings, FileStates)
{
    // Ten thousand bytes of well-formed JSON, nested 5000 deep. The read has to come back with the
    // defaults instead of running out of stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // A missing file is merged into the defaults, so "reconnect" gets written too. An existing
    // object is merged into as it stands: "compress only" reads back with "reconnect" filled in,
    // yet the saved file holds just "compress". A file containing null reads as a styled object of
    // defaults but still refuses the merge. The binary row passes its length because its first
    // byte would otherwise end the string.
    const std::vector<SettingsCase> cases = {
        {"missing", std::nullopt, std::nullopt, true, "{\"compress\":\"bestsize\",\"reconnect\":\"true\"}"},
        {"compress only", "{\"compress\": \"no\"}", "{\"compress\":\"no\",\"reconnect\":\"true\"}", true,
         "{\"compress\":\"bestsize\"}"},
        {"extra member", "{\"x\": [1, 2], \"reconnect\": \"false\"}",
         "{\"compress\":\"bestspeed\",\"reconnect\":\"false\",\"x\":[1,2]}", true,
         "{\"compress\":\"bestsize\",\"reconnect\":\"false\",\"x\":[1,2]}"},
        {"with comments", "// saved by hand\n{\"reconnect\": \"false\" /* off */}",
         "{\"compress\":\"bestspeed\",\"reconnect\":\"false\"}", true,
         "{\"compress\":\"bestsize\",\"reconnect\":\"false\"}"},
        {"null", "null", "{\"compress\":\"bestspeed\",\"reconnect\":\"true\"}", false, std::nullopt},
        {"array", "[\"compress\", \"no\"]", std::nullopt, false, std::nullopt},
        {"string", "\"no\"", std::nullopt, false, std::nullopt},
        {"unparsable", "{\"compress\": \"no\"", std::nullopt, false, std::nullopt},
        {"truncated", "{\n   \"compress\" : \"no\",\n   \"reconn", std::nullopt, false, std::nullopt},
        {"empty", "", std::nullopt, false, std::nullopt},
        {"binary", std::string("\0\xff\x01{", 4), std::nullopt, false, std::nullopt},
        {"deeply nested", deep, std::nullopt, false, std::nullopt},
        {"too large", "{\"x\":\"" + std::string(2 * 1024 * 1024, 'a') + "\"}", std::nullopt, false, std::nullopt},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        PrepareHome(home, c.file);
        AsUserAt(home, [&](CDllModel& model) {
            // The read comes before the merge, so it shows what the model makes of the original
            // file and not of its own output.
            const std::string read = model.GetDefaultConnectParameters();
            if (c.read)
                ExpectStyled(read, *c.read);
            else
                EXPECT_EQ(read, defaultsText);

            EXPECT_EQ(model.SetDefaultConnectParameters("{\"compress\": \"bestsize\"}"), c.written);
            std::string after;
            // A merged file is compared by content and layout. A refused one is compared byte for
            // byte, so even a rewrite with equal members would fail.
            if (c.after) {
                ASSERT_TRUE(ReadText(SettingsFile(home), after));
                ExpectStyled(after, *c.after);
                EXPECT_EQ(model.GetDefaultCompress(), "bestsize");
            } else if (c.file) {
                ASSERT_TRUE(ReadText(SettingsFile(home), after));
                EXPECT_EQ(after, *c.file) << "a file that cannot be merged is never overwritten";
            } else {
                EXPECT_FALSE(ReadText(SettingsFile(home), after));
            }
        });
    }
}

// Defaults are filled in for the caller on each read. If a getter saved them, ReadText would find
// a file here.
TEST(DllModelSettings, ReadsDoNotWriteTheFile)
{
    TempFolder home;
    PrepareHome(home, std::nullopt);
    AsUserAt(home, [&](CDllModel& model) {
        EXPECT_EQ(model.GetDefaultConnectParameters(), defaultsText);
        EXPECT_EQ(model.GetDefaultCompress(), "bestspeed");
        EXPECT_EQ(model.GetDefaultReconnect(), "true");
        std::string text;
        EXPECT_FALSE(ReadText(SettingsFile(home), text));
    });
}

TEST(DllModelSettings, MergesAccumulateAndEveryReadSeesTheDisk)
{
    TempFolder home;
    PrepareHome(home, std::nullopt);
    AsUserAt(home, [&](CDllModel& model) {
        // The first call starts from the defaults, giving compress "no" and reconnect "true". The
        // second replaces reconnect and adds "other" without touching compress. The empty object
        // is a valid argument: it succeeds and changes nothing.
        EXPECT_TRUE(model.SetDefaultConnectParameters("{\"compress\":\"no\"}"));
        EXPECT_TRUE(model.SetDefaultConnectParameters("{\"reconnect\":\"false\",\"other\":{\"a\":1}}"));
        EXPECT_TRUE(model.SetDefaultConnectParameters("{}"));
        EXPECT_EQ(model.GetDefaultCompress(), "no");
        EXPECT_EQ(model.GetDefaultReconnect(), "false");
        ExpectStyled(model.GetDefaultConnectParameters(), "{\"compress\":\"no\",\"other\":{\"a\":1},\"reconnect\":\"false\"}");

        // Changed behind the model's back: the next read sees it.
        ASSERT_TRUE(WriteText(SettingsFile(home), "{\"compress\":\"bestsize\",\"reconnect\":true}"));
        EXPECT_EQ(model.GetDefaultCompress(), "bestsize");
        EXPECT_EQ(model.GetDefaultReconnect(), "true");

        // Values are not validated; a non-string value reads as its text.
        EXPECT_TRUE(model.SetDefaultConnectParameters("{\"compress\":7}"));
        EXPECT_EQ(model.GetDefaultCompress(), "7");
    });
}

TEST(DllModelSettings, ArgumentsThatAreNotObjectsAreRefused)
{
    TempFolder home;
    PrepareHome(home, "{\"compress\":\"no\"}");
    AsUserAt(home, [&](CDllModel& model) {
        // Covers text that doesn't parse as well as valid JSON of another kind. Null is refused
        // too, unlike an empty object.
        for (const std::string argument : {"", "{", "[]", "null", "\"x\"", "5"})
            EXPECT_FALSE(model.SetDefaultConnectParameters(argument)) << argument;
        std::string after;
        ASSERT_TRUE(ReadText(SettingsFile(home), after));
        EXPECT_EQ(after, "{\"compress\":\"no\"}");
    });
}

TEST(DllModelSettings, UnwritableFolderKeepsTheFile)
{
    TempFolder home;
    PrepareHome(home, "{\"compress\":\"no\"}");
    AsUserAt(home, [&](CDllModel& model) {
        // Mode 0500 lets the owner list and enter the folder but not create, rename or delete
        // entries in it, so a new version of the file can't be put in place.
        ASSERT_EQ(::chmod(SettingsFolder(home).c_str(), 0500), 0);
        EXPECT_FALSE(model.SetDefaultConnectParameters("{\"compress\":\"bestsize\"}"));
        EXPECT_EQ(model.GetDefaultCompress(), "no");
        // Write permission is given back because without it this user couldn't delete the file
        // inside the folder.
        ASSERT_EQ(::chmod(SettingsFolder(home).c_str(), 0700), 0);
    });
}

TEST(DllModelSettings, UnreadableFileIsNotReplaced)
{
    TempFolder home;
    PrepareHome(home, "{\"compress\":\"no\",\"x\":1}");
    AsUserAt(home, [&](CDllModel& model) {
        // Mode 0200 allows writing but not reading. A save that treated the unreadable file as
        // missing could go through and would lose "x", so the merge has to fail.
        ASSERT_EQ(::chmod(SettingsFile(home).c_str(), 0200), 0);
        EXPECT_EQ(model.GetDefaultConnectParameters(), defaultsText);
        EXPECT_FALSE(model.SetDefaultConnectParameters("{\"compress\":\"bestsize\"}"));
        ASSERT_EQ(::chmod(SettingsFile(home).c_str(), 0600), 0);
        std::string after;
        ASSERT_TRUE(ReadText(SettingsFile(home), after));
        EXPECT_EQ(after, "{\"compress\":\"no\",\"x\":1}");
    });
}

// A full disk: the write fails part-way, and the old settings are still there.
TEST(DllModelSettings, FullDiskKeepsTheOldFile)
{
    TempFolder home;
    const std::string old = "{\"compress\":\"no\"}";
    PrepareHome(home, old);
    AsUserAt(home, [&](CDllModel& model) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write past
        // the limit returns an error that the model can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Eight bytes is less than the shortest form of the merged object,
        // {"compress":"bestsize"}, which has 23. The limit applies to the child, and the old file
        // was written before it was set.
        struct rlimit limit = {8, 8};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_FALSE(model.SetDefaultConnectParameters("{\"compress\":\"bestsize\"}"));
        std::string after;
        ASSERT_TRUE(ReadText(SettingsFile(home), after));
        EXPECT_EQ(after, old);
        EXPECT_EQ(model.GetDefaultCompress(), "no");
        // No temporary file is left behind.
        EXPECT_EQ(std::system(("test $(ls -A '" + SettingsFolder(home) + "' | wc -l) -eq 1").c_str()), 0);
    });
}
