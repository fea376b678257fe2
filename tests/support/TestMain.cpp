#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    // A peer that goes away must show up as an error code, never as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The data and log folders follow HOME, which the tests set to scratch folders.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
