/*
 * Turns an asynchronous HTTPS POST into one result a test can inspect, and builds the signed forms
 * to post. The callbacks fill a shared record under its lock and signal a semaphore; the caller
 * then waits in turn for the callback, the release of the request and the end of its thread. The
 * form builders add the timestamp and then sign, because the token covers the values already in
 * the list.
 */
#include "HTTPSTestHelpers.h"

#include "Core/Semaphore.h"
#include "Core/Tools.h"
#include "IO/Protocol.h"

#include "ChildProcess.h"
#include "NetTestHelpers.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <chrono>
#include <memory>
#include <mutex>

namespace corvanti { namespace nettest {

namespace P = IO::Protocol::HTTPS;

HTTPSResult PostAndWait(const std::string& host, const std::string& port, const std::string& path,
                        const Net::HTTPS::Params& params, double seconds)
{
    // Held by shared_ptr and captured by value, so a callback that comes after PostAndWait gave up
    // still finds valid memory.
    struct Shared
    {
        std::mutex lock;
        HTTPSResult result;
        Core::Semaphore done;
    };
    auto shared = std::make_shared<Shared>();
    auto record = [shared](bool response, unsigned int status, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            HTTPSResult& r = shared->result;
            // Counted rather than set, so a second callback shows up as 2.
            r.calls += 1;
            r.response = response;
            r.status = status;
            (response ? r.body : r.error) = text;
            r.threadName = Core::Tools::GetThreadName();
            r.thread = std::this_thread::get_id();
            r.threadId = CurrentThreadId();
        }
        shared->done.Signal();
    };
    // The weak pointer watches the request without keeping it alive. The inner scope drops the
    // strong reference held here, so expiry means that the last other owner has let go.
    boost::weak_ptr<Net::HTTPS> weak;
    {
        boost::shared_ptr<Net::HTTPS> request = Net::HTTPS::POST(host, port, path, params);
        weak = request;
        bool launched = request->Launch(
            [record](unsigned int status, const std::string& body) { record(true, status, body); },
            [record](const std::string& error) { record(false, 0, error); });
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->result.launched = launched;
        // No callback is awaited after a failed launch, which would only use up the whole timeout.
        if (!launched)
            return shared->result;
    }
    bool called = shared->done.Wait(static_cast<long long>(seconds * 1000));
    // The request lives until its worker returns; after that no callback can come.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (called && !weak.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The request goes before its thread does.
    int threadId = 0;
    {
        std::lock_guard<std::mutex> lock(shared->lock);
        threadId = shared->result.threadId;
    }
    // If no callback came the id is still 0 and this returns true at once; "finished" stays false
    // through "called".
    bool ended = WaitForThreadEnd(threadId);
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->result.finished = called && weak.expired() && ended;
    return shared->result;
}

Net::HTTPS::Params AddNodeForm(const std::string& hid, const std::string& email, const std::string& password)
{
    test::ProgramResult csr = test::RunProgram(
        {testing::SimProcess::Python(), testing::SimProcess::Simulator("certs.py"), "csr", "node-" + hid}, {});
    EXPECT_EQ(csr.exitCode, 0) << csr.err;
    Net::HTTPS::Params params = {
        {P::param::ver, P::version}, {P::param::email, email},       {P::param::password, password},
        {P::param::platform, "OSX"}, {P::param::name, "My Computer"}, {P::param::hid, hid},
        {P::param::csr, csr.out},
    };
    // The timestamp has to be in the list before signing, or the token would not cover it.
    params.push_back({P::param::timestamp, Net::HTTPS::GetTimestamp()});
    Net::HTTPS::AddSignature(params);
    return params;
}

Net::HTTPS::Params DeleteAllForm(const std::string& email)
{
    Net::HTTPS::Params params = {{P::param::ver, P::version}, {P::param::email, email}, {P::param::password, "pw"}};
    params.push_back({P::param::timestamp, Net::HTTPS::GetTimestamp()});
    Net::HTTPS::AddSignature(params);
    return params;
}

} }
