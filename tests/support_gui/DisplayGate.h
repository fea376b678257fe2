#pragma once

#include <atomic>
#include <thread>
#include <vector>

// An X display of the test's own that takes the program's connections and answers nothing: the
// program waits inside the construction of its application for as long as the gate stays shut.
// Opened, it carries each connection on to a real display.
class DisplayGate
{
public:
    DisplayGate() = default;
    ~DisplayGate();
    DisplayGate(const DisplayGate&) = delete;
    DisplayGate& operator=(const DisplayGate&) = delete;

    // A free display number; -1 when none could be had.
    int Listen();
    // Waits for the first connection and holds it; false when none came within the limit.
    bool WaitForConnection(int limitMs);
    // Carries the held connection and every later one on to the real display.
    void Open(int realDisplay);

private:
    void Relay(int realDisplay);

    int m_listener = -1;
    std::vector<int> m_held;
    std::thread m_relay;
    std::atomic<bool> m_stop{false};
};
