/*
 * Checks how a Logger gets its name from a function signature, how levels are kept for each
 * category, and which writers a message reaches. Name cases go through a table of signatures and
 * through real ones from the probe functions. The level and dispatch tests register
 * CaptureWriters, log, and read the entries back. Registrations last for the whole process, so
 * these tests use separate category numbers and static writers, and the test of the untouched
 * state runs in child processes.
 */
#include "Core/Logging.h"

#include "LogTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using corvanti::Core::Logging::Logger;

namespace corvanti { namespace probe {
// Lives in a named namespace below corvanti so that the signature has the usual prefix to strip.
std::string OwnName()
{
    return Core::Logging::Logger(__PRETTY_FUNCTION__, 0).Name();
}
struct Probe
{
    const char* Member(int) const
    {
        // Static, so that the pointer returned stays valid after the call.
        static std::string name = Core::Logging::Logger(__PRETTY_FUNCTION__, 0).Name();
        return name.c_str();
    }
    std::string Lambda()
    {
        // Inside the lambda the signature is that of its call operator, yet the name must still be
        // that of the enclosing method.
        return [] { return Core::Logging::Logger(__PRETTY_FUNCTION__, 0).Name(); }();
    }
};
} }
using corvanti::testing::CaptureWriter;
namespace Logging = corvanti::Core::Logging;

namespace {

// One signature and the name expected from it; the signature may be null, which gives an empty
// name.
struct NameCase
{
    const char* signature;
    const char* name;
};

// A null pointer must not be streamed as text, so it is shown as a word instead.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << (c.signature ? c.signature : "(null)") << '"';
}

// Signatures as g++ and clang write them for __PRETTY_FUNCTION__.
const NameCase kNameCases[] = {
    {nullptr, ""},
    {"", ""},
    // g++ and clang agree on these.
    {"void corvanti::Core::WorkLoop::Worker()", "Core::WorkLoop::Worker"},
    {"corvanti::Core::WorkLoop::WorkLoop(const char*)", "Core::WorkLoop::WorkLoop"},
    {"int main(int, char**)", "main"},
    {"unsigned long long corvanti::Core::X::Count()", "long long corvanti::Core::X::Count"},
    // g++
    {"virtual bool corvanti::JSON::ConnectionImpl::Send(const Json::Value&, int)", "JSON::ConnectionImpl::Send"},
    {"corvanti::JSON::ConnectionImpl::Ping()::<lambda()>", "JSON::ConnectionImpl::Ping"},
    {"corvanti::JSON::ConnectionImpl::Ping(int)::<lambda(const boost::system::error_code&)>",
     "JSON::ConnectionImpl::Ping"},
    {"const char* corvanti::Core::Tools::GetThreadName()", "Core::Tools::GetThreadName"},
    {"const string& corvanti::Core::Logging::Logger::Name() const", "Core::Logging::Logger::Name"},
    {"static boost::shared_ptr<corvanti::Core::WorkLoop> corvanti::Core::WorkLoop::Create(const char*)",
     "Core::WorkLoop::Create"},
    {"void corvanti::Net::Foo::Bar(T) [with T = int]", "Net::Foo::Bar"},
    // clang
    {"virtual bool corvanti::JSON::ConnectionImpl::Send(const Json::Value &, int)", "JSON::ConnectionImpl::Send"},
    {"auto corvanti::JSON::ConnectionImpl::Ping()::(anonymous class)::operator()() const",
     "JSON::ConnectionImpl::Ping"},
    {"auto corvanti::JSON::ConnectionImpl::Ping()::(lambda at /src/Connection.cpp:10:5)::operator()() const",
     "JSON::ConnectionImpl::Ping"},
    {"const char *corvanti::Core::Tools::GetThreadName()", "Core::Tools::GetThreadName"},
    {"const std::string &corvanti::Core::Logging::Logger::Name() const", "Core::Logging::Logger::Name"},
    {"static boost::shared_ptr<WorkLoop> corvanti::Core::WorkLoop::Create(const char *)",
     "Core::WorkLoop::Create"},
    // Text without blank and parenthesis is used unchanged.
    {"node_info", "node_info"},
    {"corvanti::", "corvanti::"},
    {"corvanti::X", "corvanti::X"},
    {"corvanti::XY", "XY"},
    // Each prefix goes only when enough text follows it.
    {"a *b", "*b"},
    {"a *bc", "bc"},
    {"a &b", "&b"},
    {"a &bc()", "bc"},
    {"void class corvanti::X::f()", "X::f"},
    {"void struct corvanti::X::f()", "X::f"},
    {"void class ()", "class "},
    {"static virtual const char* corvanti::A::f()", "A::f"},
    // The return type's first word only; a start past the parenthesis gives nothing.
    {"static (a b", ""},
    {"a *()", ""},
    {"f(int x)", "f"},
};

class LoggerName : public ::testing::TestWithParam<NameCase>
{
};

}

TEST_P(LoggerName, FollowsTheSignatureRules)
{
    const NameCase& c = GetParam();
    // The rules are checked twice, in the static function and through the constructor, which must
    // apply the same ones.
    EXPECT_EQ(Logger::NameFromSignature(c.signature), c.name) << (c.signature ? c.signature : "(null)");
    EXPECT_EQ(Logger(c.signature, 9001).Name(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Signatures, LoggerName, ::testing::ValuesIn(kNameCases));

TEST(LoggerNameRules, NameBeforeTheParenthesisIsCutTo127Characters)
{
    const std::string longName(200, 'n');
    // Up to the parenthesis and without the return type, the name has 10 + 200 = 210 characters.
    // The cut leaves 127, and removing "corvanti::" leaves 117. Had "void " counted towards the
    // cut, only 112 would remain.
    const std::string signature = "void corvanti::" + longName + "()";
    const std::string name = Logger::NameFromSignature(signature.c_str());
    // The cut comes before the namespace goes.
    EXPECT_EQ(name, longName.substr(0, 127 - 10));
    // Without a parenthesis nothing is cut.
    EXPECT_EQ(Logger::NameFromSignature(longName.c_str()), longName);
}

// The table holds signatures written by hand; this one uses what the compiler building the test
// really produces, for a free function, a const method and a lambda.
TEST(LoggerNameRules, OwnCompilerSignatureGivesTheFunctionName)
{
    EXPECT_EQ(corvanti::probe::OwnName(), "probe::OwnName");
    EXPECT_EQ(std::string(corvanti::probe::Probe().Member(1)), "probe::Probe::Member");
    EXPECT_EQ(corvanti::probe::Probe().Lambda(), "probe::Probe::Lambda");
}

TEST(LoggingRegistry, NothingIsInitialisedBeforeTheFirstRegistration)
{
    // A fresh process: other tests of this program have registered things already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result to the parent. Reading a level must give 0 for a category
    // nobody has set, and SetLevel alone must be enough to count as initialised.
    EXPECT_EXIT(
        {
            const bool before = Logging::Initialized();
            const int level = Logging::GetLevel(0);
            Logging::SetLevel(3, 4711);
            std::exit(!before && level == 0 && Logging::Initialized() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Adding a writer is enough as well, and it leaves the category's level at 0.
    EXPECT_EXIT(
        {
            static CaptureWriter writer;
            Logging::AddWriter(&writer, 4712);
            std::exit(Logging::Initialized() && Logging::GetLevel(4712) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoggingRegistry, SetLevelReplacesPerCategory)
{
    Logging::SetLevel(2, 9101);
    Logging::SetLevel(4, 9102);
    EXPECT_EQ(Logging::GetLevel(9101), 2);
    EXPECT_EQ(Logging::GetLevel(9102), 4);
    Logging::SetLevel(5, 9101);
    EXPECT_EQ(Logging::GetLevel(9101), 5);
    // This category was never set, so it reads 0 whatever its neighbours hold.
    EXPECT_EQ(Logging::GetLevel(9103), 0);
    EXPECT_TRUE(Logging::Initialized());
}

namespace {

// Methods are numbered by the level they log at, 1 for Error to 5 for Verbose, so the caller can
// compare the number with the logger's level. The number is also the message, "m3" for Info.
void CallLevelMethod(Logger& logger, int method)
{
    switch (method) {
    case 1: logger.Error("m%d", method); break;
    case 2: logger.Warning("m%d", method); break;
    case 3: logger.Info("m%d", method); break;
    case 4: logger.Debug("m%d", method); break;
    case 5: logger.Verbose("m%d", method); break;
    }
}

}

TEST(LoggingLevels, EachMethodWritesWhenTheLoggersLevelReachesIt)
{
    // Static because the registry holds a pointer to it and nothing here takes the writer out
    // again; a local one would leave that pointer dangling.
    static CaptureWriter writer;
    const int category = 9201;
    Logging::AddWriter(&writer, category);
    for (int level = 0; level <= 5; ++level) {
        Logging::SetLevel(level, category);
        // Made anew for each level, after SetLevel, because a Logger keeps the level it finds when
        // made.
        Logger logger("void corvanti::Test::Levels()", category);
        for (int method = 1; method <= 5; ++method) {
            // The one writer serves all 30 combinations, so the previous message has to go before
            // the next call.
            writer.Clear();
            CallLevelMethod(logger, method);
            const auto entries = writer.Entries();
            // At level 3, Error, Warning and Info each give one entry, while Debug and Verbose
            // give none. At level 0 nothing is written.
            if (level >= method) {
                ASSERT_EQ(entries.size(), 1u) << "level " << level << " method " << method;
                EXPECT_EQ(entries[0].level, method);
                EXPECT_EQ(entries[0].text, "m" + std::to_string(method));
                EXPECT_EQ(entries[0].name, "Test::Levels");
            } else {
                EXPECT_TRUE(entries.empty()) << "level " << level << " method " << method;
            }
        }
    }
}

// With the category at level 0 the named methods stay silent, but Log makes no comparison and
// passes on even a number outside 1 to 5 unchanged.
TEST(LoggingLevels, LogWritesWhateverTheLevel)
{
    static CaptureWriter writer;
    const int category = 9202;
    Logging::AddWriter(&writer, category);
    Logger logger("void f()", category);
    EXPECT_EQ(logger.Level(), 0);
    logger.Error("not written");
    logger.Log(1, "always %s", "written");
    logger.Log(42, "odd level");
    const auto entries = writer.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "always written");
    EXPECT_EQ(entries[1].level, 42);
}

// Two loggers of one category differ here only in when they were made. Raising the level from 2 to
// 5 leaves the first at 2, so its Debug message is dropped; a long-lived Logger must be made anew
// to follow a change.
TEST(LoggingLevels, LoggerKeepsTheLevelItReadWhenMade)
{
    static CaptureWriter writer;
    const int category = 9203;
    Logging::AddWriter(&writer, category);
    Logging::SetLevel(2, category);
    Logger before("void before()", category);
    Logging::SetLevel(5, category);
    Logger after("void after()", category);
    EXPECT_EQ(before.Level(), 2);
    EXPECT_EQ(after.Level(), 5);
    before.Debug("from before");
    after.Debug("from after");
    const auto entries = writer.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "after");
}

TEST(LoggingDispatch, EveryWriterOnceWithItsOwnArguments)
{
    static CaptureWriter first;
    static CaptureWriter second;
    static CaptureWriter elsewhere;
    const int category = 9301;
    Logging::SetLevel(3, category);
    Logging::AddWriter(&first, category);
    // Adding the same writer again must not double its messages, hence the single entry expected
    // below.
    Logging::AddWriter(&first, category);
    Logging::AddWriter(&second, category);
    Logging::AddWriter(&elsewhere, category + 1);
    // Formatting uses up a va_list, so each writer needs a copy of its own. Mixed strings and a
    // number would come out wrong in the second writer if the list were shared.
    Logger("void g()", category).Info("%s=%d %s", "x", 42, "tail");
    ASSERT_EQ(first.Entries().size(), 1u);
    ASSERT_EQ(second.Entries().size(), 1u);
    EXPECT_EQ(first.Entries()[0].text, "x=42 tail");
    EXPECT_EQ(second.Entries()[0].text, "x=42 tail");
    EXPECT_TRUE(elsewhere.Entries().empty());
    // A category without writers writes nothing and does not fail.
    Logging::SetLevel(5, category + 2);
    // Level 5 lets the message past the level check, so it really reaches the empty list of
    // writers.
    Logger("void h()", category + 2).Error("dropped");
    // A null writer must be accepted too, and the next message must not run into it.
    Logging::AddWriter(nullptr, category + 2);
    Logger("void h()", category + 2).Error("dropped");
}
