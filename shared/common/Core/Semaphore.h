#pragma once

#include <cstdint>
#include <memory>

namespace corvanti { namespace Core {

// A counting semaphore: every blocking hand-over between threads waits on one.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void Wait();
    // Takes one count within ms milliseconds: true when taken, false on time-out.
    bool Wait(long long ms);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} }
