// 10,000 events queued and pulled in one GetEvents, with the peak of the heap they hold.
#include "Core/Logging.h"
#include "DllController.h"
#include "DllModel.h"
#include "Events/CDllEventComputer.h"
#include "Events/IDllChatEvent.h"

#include <benchmark/benchmark.h>
#include <json/value.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// ---------------------------------------------------------------------------------------------
// Heap accounting for the peak of the event benchmarks.

namespace {

// Bytes in live blocks that came through the operators below, for the whole process and not for
// one benchmark. Blocks taken with malloc directly are not counted.
std::atomic<long long> g_heapNow{ 0 };
std::atomic<long long> g_heapPeak{ 0 };

void* Allocate(size_t size)
{
    // malloc(0) may return null, which the check below would take for a failure, so an empty
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the size is added once more: with 1000
    // bytes held and a usable size of 24, now is 1024.
    const long long now = g_heapNow.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before free, and by the same measure as in Allocate, or the total
    // would drift.
    g_heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

using corvanti::control::CDllController;
using corvanti::control::CDllModel;

// 10,000 events queued, then pulled in one GetEvents; the peak is the heap that queueing and
// pulling added at their highest, text included.
template <typename MakeEvent>
void QueueAndPull(benchmark::State& state, MakeEvent make)
{
    corvanti::Core::Logging::SetLevel(0, 0);
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    std::shared_ptr<CDllController> controller = CDllController::Create();
    controller->SetModel(model);
    controller->EnableEventsQueue(true);
    const int count = static_cast<int>(state.range(0));
    long long peak = 0;
    size_t textBytes = 0;
    for (auto _ : state) {
        // Taken after the model and controller exist, so their setup stays out. Restarting the
        // peak here keeps one iteration's high from carrying into the next.
        const long long base = g_heapNow.load();
        g_heapPeak.store(base);
        for (int i = 0; i < count; ++i)
            controller->AddEvent(make(i));
        const std::string text = controller->GetEvents(-1);
        textBytes = text.size();
        benchmark::DoNotOptimize(text.data());
        // Read while text is still alive. The highest iteration is reported, not the average.
        peak = std::max(peak, g_heapPeak.load() - base);
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    state.SetItemsProcessed(state.iterations() * count);
}

void ComputerEventsQueuedAndPulled(benchmark::State& state)
{
    // Events are built inside the timed loop, so their construction counts in both time and heap.
    QueueAndPull(state, [](int i) {
        return std::make_shared<corvanti::control::CDllEventComputer>("node-" + std::to_string(i));
    });
}

void ChatEventsQueuedAndPulled(benchmark::State& state)
{
    Json::Value body(Json::objectValue);
    body["cmd"] = "chat_msg";
    body["tag"] = "svc-1";
    body["from"] = "friend@example.com";
    body["text"] = "a short chat message of about this length";
    // The body is filled once, outside the timing; every event is made from this same captured
    // value.
    QueueAndPull(state, [body](int) { return std::make_shared<corvanti::control::IDllChatEvent>("chat_message", body); });
}

}

BENCHMARK(ComputerEventsQueuedAndPulled)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChatEventsQueuedAndPulled)->Arg(10000)->Unit(benchmark::kMillisecond);
