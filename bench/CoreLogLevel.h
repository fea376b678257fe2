#pragma once

#include "Core/Logging.h"

#include <cstdlib>

// The core log as the program has it (Corvanti.defaults.json: 5000 kB, 5 files), in a folder of
// the benchmark's own, at level (3 info, what the program sets; 0 off). Writers stay registered
// for good, so the file is made once.
inline void UseCoreLogLevel(int level)
{
    static bool made = false;
    if (level > 0 && !made) {
        made = true;
        char pattern[] = "/tmp/corvanti-bench-log-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        corvanti::Core::Logging::AddWriter(corvanti::Core::Logging::CreateRotatingFileWriter(
                                               pattern, "com.norwyn.corvanti.ctrl", ".log", 5000 * 1000, 5),
                                           0);
    }
    corvanti::Core::Logging::SetLevel(level, 0);
}
