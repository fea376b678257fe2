/*
 * Checks where the root CA text comes from and what follows when there is none. LoadRootCA is
 * called again for each preferences file the tests write, while GetRootCA hands out one string
 * shared by the whole process. The case without a usable CA therefore needs a fresh process: the
 * last test starts this same program with its own preferences folder and a filter for the disabled
 * RootCAChild test, then judges it by exit code and output.
 */
#include "ChildProcess.h"
#include "LogCapture.h"
#include "ScratchFolder.h"
#include "SSL/Certificates.h"
#include "SSL/RootCA.h"
#include "SSL/SSL.h"
#include "Settings/Global.h"
#include "TestPki.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

using corvanti::testing::LogCapture;
namespace test = corvanti::test;
namespace cssl = corvanti::SSL;

TEST(RootCA, TheSettingReplacesTheBuiltInCA)
{
    EXPECT_EQ(test::TestPki::Get().Text("ca.pem"), cssl::GetRootCA());
    // Shows that the match above means something: the test CA and the built-in one are different
    // texts.
    EXPECT_NE(std::string(corvanti_ca_v3), cssl::GetRootCA());
}

TEST(RootCA, FirstUseIsSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector never moves, and each thread writes only its
    // own slot without a lock.
    std::vector<const std::string*> seen(16, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &cssl::GetRootCA(); });
    for (std::thread& t : threads)
        t.join();
    // The set holds addresses, not texts: 16 equal pointers collapse to one element, while a
    // second copy of the string would make the size 2.
    EXPECT_EQ(1u, std::set<const std::string*>(seen.begin(), seen.end()).size());
    EXPECT_FALSE(seen[0]->empty());
}

// The built-in CA is one self-signed version 3 RSA-2048 certificate with a SHA-256 signature.
TEST(RootCA, BuiltInCAIsOneSelfSignedRSACertificate)
{
    const std::string builtIn(corvanti_ca_v3);
    cssl::Certificates ca(builtIn);
    ASSERT_TRUE(ca.IsLoaded());
    EXPECT_TRUE(ca.Chain().empty());
    // The encoded version counts from zero, so 2 stands for version 3.
    EXPECT_EQ(2, X509_get_version(ca.Leaf())); // version 3
    EXPECT_EQ(EVP_PKEY_RSA, EVP_PKEY_get_base_id(X509_get0_pubkey(ca.Leaf())));
    EXPECT_EQ(2048, EVP_PKEY_get_bits(X509_get0_pubkey(ca.Leaf())));
    EXPECT_EQ(NID_sha256WithRSAEncryption, X509_get_signature_nid(ca.Leaf()));
    // Checking the signature with the certificate's own key is what shows it is self-signed.
    // X509_verify can also return a negative value on error, so the result is compared with 1.
    EXPECT_EQ(1, X509_verify(ca.Leaf(), X509_get0_pubkey(ca.Leaf())));
    EXPECT_EQ('\n', builtIn.back());
}

TEST(RootCA, LoadFollowsTheSetting)
{
    test::ScratchFolder folder;
    const std::string caText = test::TestPki::Get().Text("other_ca.pem");
    test::ScratchFolder::WriteFile(folder / "ca.pem", caText);
    test::ScratchFolder::WriteFile(folder / "empty.pem", "");
    // One byte more than 64 KiB, 65537 bytes, for the case that expects an oversized file to give
    // no text.
    test::ScratchFolder::WriteFile(folder / "huge.pem", std::string(64 * 1024 + 1, 'x'));
    const struct
    {
        // CA, EMPTY and HUGE are placeholders for file paths that are known only at run time.
        const char* settings;
        // Empty means that a file was named but could not be used; a missing, empty or non-text
        // setting gives the built-in CA instead.
        std::string expected;
    } cases[] = {
        { "{}", std::string(corvanti_ca_v3) },
        { "{\"ca_file\": \"\"}", std::string(corvanti_ca_v3) },
        { "{\"ca_file\": 7}", std::string(corvanti_ca_v3) },
        { "{\"ca_file\": \"CA\"}", caText },
        { "{\"ca_file\": \"/nonexistent/ca.pem\"}", "" },
        { "{\"ca_file\": \"EMPTY\"}", "" },
        { "{\"ca_file\": \"HUGE\"}", "" },
    };
    for (const auto& c : cases) {
        std::string settings = c.settings;
        for (const auto& name : { std::make_pair("CA", "ca.pem"), std::make_pair("EMPTY", "empty.pem"),
                                  std::make_pair("HUGE", "huge.pem") }) {
            // The search includes the quotes, so only a whole value matches. In {"ca_file": "CA"}
            // the match is at 12, and the two letters from 13 on are replaced, which keeps the
            // quotes in place.
            const size_t at = settings.find(std::string("\"") + name.first + "\"");
            if (at != std::string::npos)
                settings.replace(at + 1, std::strlen(name.first), folder / name.second);
        }
        SCOPED_TRACE(settings);
        test::ScratchFolder preferences;
        test::ScratchFolder::WriteFile(preferences / (corvanti::Settings::Global::Domain() + ".json"), settings);
        test::ScopedEnv env("CORVANTI_PREFERENCES_DIR", preferences.Path().c_str());
        const size_t mark = LogCapture::Instance().Mark();
        // LoadRootCA works from the settings at each call; GetRootCA would repeat the text this
        // process already holds.
        EXPECT_EQ(c.expected, cssl::LoadRootCA());
        if (c.expected.empty()) {
            EXPECT_TRUE(LogCapture::Instance().Contains("CA file", mark));
        }
    }
}

// Run again in a process of its own whose "ca_file" names nothing usable.
TEST(RootCAChild, DISABLED_WithoutARootCANothingIsTrusted)
{
    // The parent test sets this variable. Without it the process would have a usable CA and the
    // checks below would fail.
    if (!std::getenv("CORVANTI_TEST_OWN_PREFERENCES"))
        GTEST_SKIP() << "runs only inside RootCA.WithoutARootCANothingIsTrusted";
    const size_t mark = LogCapture::Instance().Mark();
    EXPECT_TRUE(cssl::GetRootCA().empty());
    EXPECT_FALSE(cssl::CreateContext("", "web.corvanti.test"));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failed to load CA certificate", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Unable to add CA to SSL_CTX", mark));
    // The same pair of certificates passes where the test CA is trusted. Here it is refused, and
    // the reason logged is the one for an empty identity although the text is not empty.
    EXPECT_FALSE(cssl::ValidateIdentity(test::TestPki::Get().Text("node_ok.pem") + test::TestPki::Get().Text("ca.pem"), false));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failing due to: Empty identity", mark));
}

TEST(RootCA, WithoutARootCANothingIsTrusted)
{
    test::ScratchFolder preferences;
    test::ScratchFolder::WriteFile(preferences / (corvanti::Settings::Global::Domain() + ".json"),
                                   "{\"ca_file\": \"/nonexistent/ca.pem\"}");
    // readlink adds no terminator, so the zeroed buffer and the length one short of its size
    // provide it.
    char self[4096] = { 0 };
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::vector<std::string> env = { "CORVANTI_PREFERENCES_DIR=" + preferences.Path(), "CORVANTI_TEST_OWN_PREFERENCES=1",
                                     "PATH=/usr/bin:/bin" };
    // Handed on only when set, because a null getenv result cannot be appended to a string.
    for (const char* name : { "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" })
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    // The filter names the disabled test in full, but the second flag is needed as well: without
    // it the test would be passed over and the run would still exit with 0.
    const test::ProgramResult run = test::RunProgram(
        { self, "--gtest_filter=RootCAChild.DISABLED_WithoutARootCANothingIsTrusted", "--gtest_also_run_disabled_tests" }, env, 120000);
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    // An exit code of 0 is not enough, since a run that skips its test or matches none gives it
    // too. This line proves that one test ran and passed.
    EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] 1 test")) << run.out;
}
