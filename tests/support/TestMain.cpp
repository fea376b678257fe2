#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv)
{
    // A peer that goes away must show up as an error code, never as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
