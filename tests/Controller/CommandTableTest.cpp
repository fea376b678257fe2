// The command table, its ids and completions, and the small helpers beside it; no link needed.

#include "ControllerFixture.h"

#include "ListFromCsv.h"
#include "LogCapture.h"
#include "ManualEvent.h"

#include <chrono>
#include <climits>
#include <list>
#include <thread>

namespace corvanti { namespace testing {

using control::DllControllerTestAccess;

namespace {

using CommandTable = QueuedEventsFixture;

// A result that counts as success: cases that pass it to SetCmdResult expect the status
// "finished".
Json::Value Ok()
{
    Json::Value result;
    result["error"] = "OK";
    return result;
}

}

// The counter is moved close to INT_MAX so that the wrap shows within a few calls: INT_MAX - 1,
// INT_MAX, then 1 again. Zero is skipped because ConfirmAsyncCommandStarted and the Async
// operations return 0 for "nothing started", so it can't also be a valid id.
TEST_F(CommandTable, IdsStartAtOneAndWrapAfterTheLargestInt)
{
    EXPECT_EQ(controller->GetNextCmdId(), 1);
    EXPECT_EQ(controller->GetNextCmdId(), 2);
    DllControllerTestAccess::SetNextCmdId(*controller, INT_MAX - 1);
    EXPECT_EQ(controller->GetNextCmdId(), INT_MAX - 1);
    EXPECT_EQ(controller->GetNextCmdId(), INT_MAX);
    EXPECT_EQ(controller->GetNextCmdId(), 1);
    EXPECT_EQ(controller->GetNextCmdId(), 2);
}

// Confirming with false erases the record and turns the id into 0; confirming with true gives the
// same id back and leaves the record in the table for its result.
TEST_F(CommandTable, RecordIsErasedWhenTheOperationDidNotStart)
{
    Json::Value fields;
    fields["id_device"] = "d";
    const int id = controller->CreateAsyncCommand("Probe", -1, fields);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(DllControllerTestAccess::HasCommand(*controller, id));
    EXPECT_EQ(controller->ConfirmAsyncCommandStarted(id, false), 0);
    EXPECT_FALSE(DllControllerTestAccess::HasCommand(*controller, id));

    const int started = controller->CreateAsyncCommand("Probe", -1, fields);
    EXPECT_EQ(controller->ConfirmAsyncCommandStarted(started, true), started);
    // Popping takes the record out, so the second pop below gets an empty object, not null. The
    // caller's fields share "parameters" with the command name and the time-out, and "status" is
    // missing because neither a result nor a time-out was set.
    const Json::Value record = controller->PopCmdResult(started);
    EXPECT_EQ(record["parameters"]["id_device"], "d");
    EXPECT_EQ(record["parameters"]["command"], "Probe");
    EXPECT_EQ(record["parameters"]["timeout"], -1);
    EXPECT_FALSE(record.isMember("status"));
    EXPECT_EQ(controller->PopCmdResult(started), Json::Value(Json::objectValue));
}

// One order of outcomes for a single command. Each character of steps is one call, and status is
// what the only event must then carry.
struct CompletionCase
{
    const char* what;
    // r: result "OK", t: time-out
    const char* steps;
    const char* status;
};

// A command yields a single event however many outcomes reach it before the pull. For "rt" the
// late time-out changes nothing, while for "tr" the result replaces the time-out.
TEST_F(CommandTable, OneEventPerCommandWhateverComesAfterItsEnd)
{
    const CompletionCase cases[] = {
        { "result", "r", "finished" },
        { "time-out", "t", "timeout" },
        { "time-out after the result", "rt", "finished" },
        { "second time-out", "tt", "timeout" },
        { "result after the time-out is kept as the result", "tr", "finished" },
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The test doesn't wait for this time-out to pass: the 't' steps bring it about by calling
        // SetCmdTimeout directly.
        const int id = controller->CreateAsyncCommand("Probe", 100, Json::Value());
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'r')
                controller->SetCmdResult(id, Ok());
            else
                controller->SetCmdTimeout(id);
        }
        // The steps are all done before this pull, and the body is built from the record only now.
        // That is why "tr" reads "finished" although the time-out came first. The pull also takes
        // the record, as HasCommand shows below.
        const Json::Value pulled = PullAll();
        ASSERT_EQ(pulled.size(), 1u);
        EXPECT_EQ(pulled[0]["id_cmd"], id);
        EXPECT_EQ(pulled[0]["status"], c.status);
        EXPECT_FALSE(DllControllerTestAccess::HasCommand(*controller, id));
        // Outcomes after the pull find no record and add nothing.
        controller->SetCmdResult(id, Ok());
        controller->SetCmdTimeout(id);
        EXPECT_EQ(PullAll().size(), 0u);
    }
}

// Normally pulling the event takes the record out of the table. With the queue off no event is
// pulled, so both outcomes have to drop the record themselves or the table would grow with every
// command.
TEST_F(CommandTable, DisabledQueueDiscardsTheRecord)
{
    controller->EnableEventsQueue(false);
    const int finished = controller->CreateAsyncCommand("Probe", 1, Json::Value());
    controller->SetCmdResult(finished, Ok());
    const int timedOut = controller->CreateAsyncCommand("Probe", 1, Json::Value());
    controller->SetCmdTimeout(timedOut);
    EXPECT_EQ(DllControllerTestAccess::CommandCount(*controller), 0u);
}

// The fixture never starts the controller, so there is no link. Each operation must return 0, and
// the count at the end shows that none left a record behind, which no later result would ever
// remove.
TEST_F(CommandTable, OperationsWithoutALinkStartNothing)
{
    EXPECT_EQ(controller->ConnectDeviceAsync("n", "d", Json::Value(), -1), 0);
    EXPECT_EQ(controller->DisconnectDeviceAsync("n", "d", -1), 0);
    EXPECT_EQ(controller->ChangeConnectionParametersAsync("n", "d", Json::Value(), -1), 0);
    EXPECT_EQ(controller->ForgetConnectionAsync("n", "d", -1), 0);
    EXPECT_EQ(controller->MakeInviteAsync("n", "d", "e@example.com", -1), 0);
    EXPECT_EQ(controller->DeleteInviteAsync("i", -1), 0);
    EXPECT_EQ(controller->AcceptInviteAsync("i", -1), 0);
    EXPECT_EQ(controller->SetDeviceDescriptionAsync("d", "t", -1), 0);
    EXPECT_EQ(controller->LockDeviceAsync("d", true, -1), 0);
    EXPECT_EQ(controller->SetComportNameAsync("n", "d", "COM9", -1), 0);
    EXPECT_EQ(controller->SetComputerNameAsync("n", "x", -1), 0);
    EXPECT_EQ(controller->LogoutComputerAsync("n", -1), 0);
    EXPECT_EQ(controller->LoginComputerAsync("e@example.com", "pw", -1), 0);
    EXPECT_EQ(controller->SetProxySettingsAsync(Json::Value(Json::objectValue), -1), 0);
    Json::Value out;
    EXPECT_FALSE(controller->GetProxySettingsSync(out, 1));
    EXPECT_EQ(DllControllerTestAccess::CommandCount(*controller), 0u);
}

// One pair of arguments and the expected verdict. A null logged only skips the search for a
// message; it doesn't check that the log stayed empty.
struct CredentialsCase
{
    const char* email;
    const char* password;
    bool valid;
    const char* logged;  // nullptr: nothing
};

// An email is refused when it is empty or has a space at either end, but a space inside it passes.
// A password is refused when it is empty or has a space inside. The backticks in the expected
// messages make the outer spaces visible.
TEST_F(CommandTable, CheckEmailPasswd)
{
    const CredentialsCase cases[] = {
        { "user@example.com", "s3cret", true, nullptr },
        { "", "s3cret", false, "invalid email: ``" },
        { " user@example.com", "s3cret", false, "invalid email: ` user@example.com`" },
        { "user@example.com ", "s3cret", false, "invalid email: `user@example.com `" },
        { "us er@example.com", "s3cret", true, nullptr },
        { "user@example.com", "", false, "invalid passwd" },
        { "user@example.com", "s3 cret", false, "invalid passwd" },
    };
    LogCapture& log = LogCapture::Instance();
    for (const CredentialsCase& c : cases) {
        SCOPED_TRACE(std::string(c.email) + "|" + c.password);
        // The search starts at this mark. Without it, the "invalid passwd" logged for the empty
        // password would also satisfy the next case.
        const size_t mark = log.Mark();
        EXPECT_EQ(controller->CheckEmailPasswd(c.email, c.password), c.valid);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged, mark));
        }
        // The first operand skips the empty password, since an empty string is found in every text
        // and the check would fail for no reason.
        EXPECT_FALSE(*c.password && log.Contains(c.password, mark)) << "the password was logged";
    }
    // The argument checks come before the link: they log without one.
    const size_t mark = log.Mark();
    // Valid arguments also give 0 without a link, so the return value can't tell the two refusals
    // apart; the logged message does.
    EXPECT_EQ(controller->LoginComputerAsync(" x@example.com", "pw", -1), 0);
    EXPECT_TRUE(log.Contains("invalid email", mark));
}

struct CsvCase
{
    const char* text;
    std::list<std::string> pieces;
};

// An empty piece in front of a comma is dropped, and one after the last comma is kept. So ",," has
// three empty pieces, loses the first two and gives one, "a,,b" gives two pieces, and an empty
// text gives none.
TEST(ListFromCsv, Pieces)
{
    const CsvCase cases[] = {
        { "", {} },
        { ",", { "" } },
        { "a", { "a" } },
        { "a,b", { "a", "b" } },
        { "a,,b", { "a", "b" } },
        { "a,b,", { "a", "b", "" } },
        { ",a", { "a" } },
        { ",,", { "" } },
    };
    for (const CsvCase& c : cases)
        EXPECT_EQ(control::ListFromCsv(c.text), c.pieces) << "'" << c.text << "'";
}

TEST(ManualEvent, WaitEndsAtTheDeadlineOrWhenSet)
{
    ManualEvent event;
    EXPECT_FALSE(event.WaitFor(1));
    // Both waiters go on when it is set.
    Mailbox<bool> woken;
    std::thread first([&] { woken.Push(event.WaitFor(60000)); });
    std::thread second([&] { woken.Push(event.WaitFor(60000)); });
    // This may run before either thread has begun to wait. The outcome is the same, because the
    // event stays set and a late waiter returns at once.
    event.Update(true);
    first.join();
    second.join();
    // Both threads are joined first, so both results are in the mailbox by now. They are equal, so
    // the order of arrival doesn't matter.
    EXPECT_EQ(woken.Items(), (std::vector<bool>{ true, true }));
    // It stays set.
    EXPECT_TRUE(event.WaitFor(0));
    // Only an explicit reset makes the event block again; a wait of 0 just reads its state.
    event.Update(false);
    EXPECT_FALSE(event.WaitFor(0));
}

} }
