// CV_GetProxySettings waits for the service's answer on the caller's thread: a link that ends
// during the wait ends it at once, as no link does.

#include "ControllerFixture.h"

#include "LogCapture.h"

#include <chrono>
#include <future>
#include <ostream>
#include <string>

namespace corvanti { namespace testing {

namespace {

struct LinkEnd
{
    const char* name;
    // Ends the link while the wait runs.
    void (*end)(ControllerFixture& fixture);
};

void Close(ControllerFixture& fixture, const char* how)
{
    // Nothing answers on: the listener is gone.
    Json::Value off;
    off["on"] = false;
    ASSERT_TRUE(fixture.sim.Call("listen", off)["ok"].asBool());
    ASSERT_TRUE(fixture.sim.Close(how));
}

const LinkEnd kLinkEnds[] = {
    { "CloseNotify", [](ControllerFixture& f) { Close(f, "clean"); } },
    { "Abrupt", [](ControllerFixture& f) { Close(f, "abrupt"); } },
    { "Reset", [](ControllerFixture& f) { Close(f, "reset"); } },
    { "Stop", [](ControllerFixture& f) { f.controller->Stop(); } },
};

void PrintTo(const LinkEnd& end, std::ostream* out)
{
    *out << end.name;
}

class ProxyWait : public ControllerFixture, public ::testing::WithParamInterface<LinkEnd>
{
};

INSTANTIATE_TEST_SUITE_P(Ends, ProxyWait, ::testing::ValuesIn(kLinkEnds),
                         [](const ::testing::TestParamInfo<LinkEnd>& info) { return std::string(info.param.name); });

}

TEST_P(ProxyWait, ALinkThatEndsDuringTheWaitEndsItAtOnce)
{
    Json::Value never;
    never["mode"] = "never";
    ASSERT_TRUE(sim.Script("get_proxy_settings", never));
    StartController();
    ASSERT_TRUE(Received("get_proxy_settings").isObject());

    std::shared_ptr<control::CDllController> held = controller;
    const size_t mark = LogCapture::Instance().Mark();
    std::future<bool> got = std::async(std::launch::async, [held] {
        Json::Value out;
        return held->GetProxySettingsSync(out, 30000);
    });
    // The link ends while the caller waits, not before it has looked at the link.
    ASSERT_TRUE(LogCapture::Instance().WaitFor("for the service's proxy settings", 5.0, mark));
    GetParam().end(*this);
    // Far less than the wait's limit of 30 s, and far more than it takes.
    ASSERT_EQ(got.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "still waiting for the limit";
    EXPECT_FALSE(got.get());
}

} }
