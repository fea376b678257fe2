#include "TestPki.h"

#include <gtest/gtest.h>

namespace {

// Every test of this program trusts the tests' own CA in place of the built-in one.
class TestCAEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { corvanti::test::UseTestRootCA(); }
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TestCAEnvironment);

}
