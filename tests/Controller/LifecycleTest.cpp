// Start and stop: what a stop leaves behind, a start after a stop, and the library's own log
// when nobody has set logging up.

#include "ControllerFixture.h"

#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "GlobalSettingsFile.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "ScratchFolder.h"
#include "Settings/Network.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

namespace corvanti { namespace testing {

using control::CDllController;

namespace {

size_t CountEntries(const char* folder)
{
    size_t count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

size_t ThreadCount()
{
    return CountEntries("/proc/self/task");
}

// A joined thread can still be listed for a moment after join returns: wait until the count
// reaches `expected`, or give the last count after a generous limit.
size_t SettledThreadCount(size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t count = ThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = ThreadCount();
    }
    return count;
}

// Threads before the test. A sanitizer starts a helper thread of its own with the first thread:
// let it be counted in the baseline too, and wait until the short thread that started it is gone.
size_t BaselineThreadCount()
{
    pid_t started = 0;
    std::thread([&started] { started = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(started);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ThreadCount();
}

// Descriptors of this process, less the one that reading the folder opens.
size_t DescriptorCount()
{
    return CountEntries("/proc/self/fd") - 1;
}

Json::Value Obj(const char* key, const Json::Value& value)
{
    Json::Value object(Json::objectValue);
    object[key] = value;
    return object;
}

class ControllerLifecycle : public ControllerFixture
{
protected:
    void TearDown() override
    {
        ControllerFixture::TearDown();
        for (const std::string& key : LinkLimits())
            GlobalSettingsFile::Instance().Remove(key);
    }

    // Whether an operation queued on the work loop runs within seconds.
    bool LoopAnswers(double seconds)
    {
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> done = ran->get_future();
        boost::shared_ptr<Core::WorkLoop> loop = controller->GetWorkLoop();
        if (!loop || !loop->Perform([ran] { ran->set_value(); }))
            return false;
        return done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    }

    // A link attempt that hangs in its connect (a port whose backlog is full, as a hung
    // service's) or in its TLS handshake (a service that accepts and never answers): the work
    // loop goes on serving the application meanwhile, and Stop ends the attempt at once. Every
    // limit is a minute long, so that only the stop can end the attempt in time.
    void ExpectAHangingAttemptHoldsNeitherTheLoopNorStop(bool inConnect)
    {
        for (const std::string& key : LinkLimits())
            GlobalSettingsFile::Instance().Set(key, "60000");
        test::HungPort hung;
        const size_t threads = BaselineThreadCount();
        const size_t descriptors = DescriptorCount();
        const size_t mark = LogCapture::Instance().Mark();
        if (inConnect) {
            GlobalSettingsFile::Instance().Set("gui_port", hung.PortText());
            const auto before = std::chrono::steady_clock::now();
            controller->EnableEventsQueue(true);
            controller->SetEventCallback(&ControllerFixtureCallback);
            controller->Start();
            // The first check is waited for a moment, not for its limit.
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
            ASSERT_TRUE(LogCapture::Instance().WaitFor("Connecting directly to '127.0.0.1:" + hung.PortText(), 10.0, mark));
        } else {
            StartController(false);
            ASSERT_TRUE(sim.Call("accept_mode", Obj("mode", "stall"))["ok"].asBool());
            ASSERT_TRUE(sim.Call("listen", Obj("on", true))["ok"].asBool());
            Json::Value stalled;
            stalled["kind"] = "stalled";
            ASSERT_TRUE(sim.WaitFor(stalled, 5.0).isObject());
        }

        EXPECT_TRUE(LoopAnswers(5.0));
        // An event reaches the application while the attempt hangs.
        model->SetUsbDriverOk(false);
        EXPECT_FALSE(WaitEvent([](const Json::Value& e) {
                         return e["event"] == "status_changed" && e["status"]["usb_driver"] != "OK";
                     }).isNull());

        const auto before = std::chrono::steady_clock::now();
        controller->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        EXPECT_FALSE(controller->IsStarted());
        EXPECT_FALSE(controller->GetConnection());
        EXPECT_FALSE(controller->GetWorkLoop()->IsActive());
        EXPECT_EQ(SettledThreadCount(threads), threads);
        EXPECT_EQ(DescriptorCount(), descriptors);
    }

    static std::vector<std::string> LinkLimits()
    {
        return { Settings::Network::Key::connect_timeout_ms, Settings::Network::Key::local_connect_timeout_ms,
                 Settings::Network::Key::local_handshake_timeout_ms };
    }
};

}

TEST_F(ControllerLifecycle, AConnectThatHangsHoldsNeitherTheLoopNorStop)
{
    ExpectAHangingAttemptHoldsNeitherTheLoopNorStop(true);
}

TEST_F(ControllerLifecycle, AHandshakeThatHangsHoldsNeitherTheLoopNorStop)
{
    ExpectAHangingAttemptHoldsNeitherTheLoopNorStop(false);
}

TEST_F(ControllerLifecycle, StopEndsTheLinkAndFailsWaitingCommands)
{
    const size_t threads = BaselineThreadCount();
    StartController();
    Json::Value never;
    never["mode"] = "never";
    ASSERT_TRUE(sim.Script("invite_accept", never));
    const int id = controller->AcceptInviteAsync("inv-1", -1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Received("invite_accept").isObject());
    controller->Stop();
    EXPECT_FALSE(controller->GetConnection());
    EXPECT_EQ(SettledThreadCount(threads), threads);
    Json::Value closed;
    closed["kind"] = "closed";
    EXPECT_TRUE(sim.WaitFor(closed, 5.0).isObject());
    // The command ended as timed out; its event waits, undelivered, in the queue.
    const std::string waiting = controller->GetEvents(-1);
    EXPECT_NE(waiting.find("\"timeout\""), std::string::npos) << waiting;
}

TEST_F(ControllerLifecycle, StartAgainAfterAStop)
{
    StartController();
    const int first = controller->ForgetConnectionAsync("node-remote", "dev-1", -1);
    ASSERT_EQ(WaitCommandResult(first)["status"], "finished");
    controller->Stop();
    EXPECT_EQ(controller->ForgetConnectionAsync("node-remote", "dev-1", -1), 0);

    controller->Start();
    EXPECT_TRUE(controller->IsStarted());
    ASSERT_TRUE(sim.WaitForConnections(2));
    ASSERT_TRUE(WaitLinked());
    const int second = controller->ForgetConnectionAsync("node-remote", "dev-1", -1);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitCommandResult(second)["status"], "finished");
    // The model reaches the queue again.
    ASSERT_FALSE(sim.SendCommand("required_software_upgrade").empty());
    EXPECT_FALSE(WaitEvent([](const Json::Value& e) {
                     return e["event"] == "status_changed" && e["status"]["server"] == "server_upgrade_required";
                 }).isNull());
    // And the link timer runs again: a lost link is made again.
    ASSERT_TRUE(sim.Close("abrupt"));
    EXPECT_TRUE(sim.WaitForConnections(3));
}

TEST_F(ControllerLifecycle, StopBeforeAnyLinkAndTwice)
{
    StartController(false);
    controller->Stop();
    EXPECT_FALSE(controller->IsStarted());
    controller->Stop();
    EXPECT_FALSE(controller->IsStarted());
    // Stopped: the model no longer reaches the queue.
    controller->GetEvents(-1);
    model->SetUsbDriverOk(false);
    EXPECT_EQ(controller->GetEvents(-1), "");
}

TEST_F(ControllerLifecycle, DestroyingARunningControllerStopsIt)
{
    const size_t threads = BaselineThreadCount();
    StartController();
    controller.reset();
    EXPECT_EQ(SettledThreadCount(threads), threads);
    Json::Value closed;
    closed["kind"] = "closed";
    EXPECT_TRUE(sim.WaitFor(closed, 5.0).isObject());
}

// The library's own log file, in a fresh process of an ordinary user whose logging nobody has
// set up: the parent runs this test binary again with only the child test selected.
namespace {

const char* const kChildMode = "CORVANTI_FALLBACK_LOG_CHILD";
const uid_t kNobody = 65534;

int RunChild(const std::string& home, const std::string& prefs, const std::string& expect)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    self[length] = '\0';
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(90);
        const std::string homeVar = "HOME=" + home;
        const std::string prefsVar = "CORVANTI_PREFERENCES_DIR=" + prefs;
        const std::string modeVar = std::string(kChildMode) + "=" + expect;
        const char* argv[] = { self, "--gtest_filter=ControllerFallbackLog.DISABLED_Child", "--gtest_also_run_disabled_tests", nullptr };
        const char* envp[] = { homeVar.c_str(), prefsVar.c_str(), modeVar.c_str(), "PATH=/usr/bin:/bin", nullptr };
        ::execve(self, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        ::_exit(91);
    }
    if (child < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// A port on which nothing listens.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 1;
    ::close(fd);
    return ntohs(address.sin_port);
}

// A folder with the preferences of the child program: the link goes to a closed port.
void WritePreferences(const test::ScratchFolder& prefs)
{
    const std::string file = prefs / "test_Controller.json";
    ASSERT_TRUE(test::ScratchFolder::WriteFile(file, "{\"gui_port\": \"" + std::to_string(ClosedPort()) + "\"}"));
    ASSERT_EQ(::chmod(prefs.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
}

}

// Runs only as the child process of the tests below.
TEST(ControllerFallbackLog, DISABLED_Child)
{
    const char* expect = std::getenv(kChildMode);
    if (!expect)
        GTEST_SKIP() << "run by the fallback-log tests only";
    ASSERT_FALSE(Core::Logging::Initialized());
    std::shared_ptr<control::CDllModel> model = control::CDllModel::Create();
    std::shared_ptr<CDllController> controller = CDllController::Create();
    controller->SetModel(model);
    controller->Start();
    EXPECT_TRUE(ControllerFixture::WaitUntil(
        [&] { return controller->GetPipeState() == CDllController::EPS_still_not_connected; }));
    controller->Stop();

    const std::string file = std::string(std::getenv("HOME")) + "/.local/state/corvanti/dll.log";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (std::string(expect) == "file") {
        EXPECT_TRUE(Core::Logging::Initialized());
        EXPECT_EQ(Core::Logging::GetLevel(0), 3);
        EXPECT_NE(text.str().find("EPS_not_connected -> EPS_still_not_connected"), std::string::npos) << text.str();
        // Info is the level: no debug lines.
        EXPECT_EQ(text.str().find("No connection to service(daemon)."), std::string::npos);
    } else {
        EXPECT_FALSE(in.is_open());
        EXPECT_FALSE(Core::Logging::Initialized());
    }
    // Tells the parent that this test, and not an empty selection, ran.
    std::ofstream(std::string(std::getenv("HOME")) + "/child-ran") << (::testing::Test::HasFailure() ? "failed" : "ok");
}

TEST(ControllerFallbackLog, WritesDllLogInTheUsersLogFolder)
{
    test::ScratchFolder home;
    test::ScratchFolder prefs;
    WritePreferences(prefs);
    // A log and a backup of an earlier run, readable by everybody.
    const std::string folder = home / ".local/state/corvanti";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    for (const char* name : {"/dll.log", "/dll.1.log"}) {
        ASSERT_TRUE(test::ScratchFolder::WriteFile(folder + name, "an earlier line\n"));
        ASSERT_EQ(::chmod((folder + name).c_str(), 0644), 0);
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home.Path() + "'").c_str()), 0);
    }
    EXPECT_EQ(RunChild(home.Path(), prefs.Path(), "file"), 0);
    EXPECT_EQ(::access((home / "child-ran").c_str(), F_OK), 0);
    // They name the user's account and machines: nobody else may read them.
    for (const char* name : {"/dll.log", "/dll.1.log"}) {
        struct stat info;
        ASSERT_EQ(::stat((folder + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
}

TEST(ControllerFallbackLog, RefusedLogFolderLeavesLoggingOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the log folder to another user";
    test::ScratchFolder home;
    test::ScratchFolder prefs;
    WritePreferences(prefs);
    // The log folder exists but belongs to root: not the user's to write.
    ASSERT_EQ(std::system(("mkdir -p '" + (home / ".local/state/corvanti") + "'").c_str()), 0);
    ASSERT_EQ(::chown(home.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((home / ".local").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((home / ".local/state").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(RunChild(home.Path(), prefs.Path(), "none"), 0);
    EXPECT_EQ(::access((home / "child-ran").c_str(), F_OK), 0);
    EXPECT_EQ(CountEntries((home / ".local/state/corvanti").c_str()), 0u);
}

} }
