#pragma once

#include <string>

namespace corvanti { namespace test {

// The tests' own certificate authority and certificates (tests/support/make_test_pki.py),
// made once per test process in a scratch folder. For each name there are "<name>.pem" and
// "<name>.key"; see the script for the names.
class TestPki
{
public:
    static const TestPki& Get();

    const std::string& Folder() const { return m_folder; }
    std::string Path(const std::string& file) const { return m_folder + "/" + file; }
    // The whole text of a file of the folder; empty when missing.
    std::string Text(const std::string& file) const;

private:
    TestPki() = default;
    std::string m_folder;
};

// Points the global setting "ca_file" at the tests' CA, so that SSL::GetRootCA trusts it.
// Must run before the process first asks for the root CA; later calls change nothing.
// Does nothing when CORVANTI_TEST_OWN_PREFERENCES is set.
void UseTestRootCA();

std::string ReadWholeFile(const std::string& path);

} }
