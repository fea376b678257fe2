#include "IO/LoopReaper.h"

#include "Core/WorkLoop.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace corvanti { namespace IO { namespace LoopReaper {

namespace {

class Reaper
{
public:
    // Never destroyed: a transport may still be going away on its own thread while the
    // process exits. Its exit handler is registered at first use, after the TLS library has
    // started, so it joins before the library's own exit handler runs.
    static Reaper& Instance()
    {
        static Reaper* reaper = [] {
            Reaper* made = new Reaper();
            std::atexit([] { Instance().Reap(); });
            return made;
        }();
        return *reaper;
    }

    void Add(const boost::shared_ptr<Core::WorkLoop>& loop)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_loops.push_back(loop);
    }

    void Reap()
    {
        std::vector<boost::shared_ptr<Core::WorkLoop>> loops;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            loops.swap(m_loops);
        }
        for (const boost::shared_ptr<Core::WorkLoop>& loop : loops)
            loop->Terminate(false);
    }

private:
    std::mutex m_lock;
    std::vector<boost::shared_ptr<Core::WorkLoop>> m_loops;
};

}

void Add(const boost::shared_ptr<Core::WorkLoop>& loop)
{
    Reaper::Instance().Add(loop);
}

void Reap()
{
    Reaper::Instance().Reap();
}

} } }
