/*
 * Runs ValidateIdentity over a table of PEM bundles and compares three things: its verdict, the
 * reason it logs and what the openssl command says of the same certificates. A bundle is one text
 * with the node's certificate first, then any others, then the key if there is one. The two
 * verdicts are kept apart because ValidateIdentity also wants the bundle to end with the trusted
 * CA and, on request, to hold the matching key. Log checks start from a mark taken just before the
 * call, so earlier messages do not count.
 */
#include "ChildProcess.h"
#include "LogCapture.h"
#include "SSL/Certificates.h"
#include "SSL/SSL.h"
#include "TestPki.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

using corvanti::testing::LogCapture;
namespace test = corvanti::test;
namespace cssl = corvanti::SSL;

namespace {

struct IdentityCase
{
    const char* label;
    std::vector<std::string> files; // concatenated in this order
    bool checkKey;
    bool valid;
    const char* log;         // the reason logged, "" when valid
    // Differs from valid in four rows: two are about the private key, which openssl verify is not
    // given, and two about the last certificate of the bundle.
    bool opensslAccepts;     // what "openssl verify" says of the same certificates
};

const std::vector<IdentityCase>& Cases()
{
    static const std::vector<IdentityCase> cases = {
        { "signed by the CA", { "node_ok.pem", "ca.pem" }, false, true, "", true },
        { "with its key", { "node_ok.pem", "ca.pem", "node_ok.key" }, true, true, "", true },
        { "through an intermediate", { "node_via_intermediate.pem", "intermediate.pem", "ca.pem" }, false, true, "", true },
        { "key asked for, none given", { "node_ok.pem", "ca.pem" }, true, false, "failed to read private key", true },
        { "key of another certificate", { "node_ok.pem", "ca.pem", "node_expired.key" }, true, false,
          "failed to verify private key", true },
        // openssl finds the CA on its own; the identity must end with it.
        { "wrong last certificate", { "node_ok.pem", "intermediate.pem" }, false, false, "unexpected ca", true },
        { "CA missing", { "node_ok.pem" }, false, false, "unexpected ca", true },
        { "another CA last", { "node_other_ca.pem", "other_ca.pem" }, false, false, "unexpected ca", false },
        { "not signed by the CA", { "node_other_ca.pem", "other_ca.pem", "ca.pem" }, false, false,
          "failed to verify x509_store (", false },
        { "self-signed leaf", { "node_self_signed.pem", "ca.pem" }, false, false, "failed to verify x509_store (", false },
        { "intermediate missing", { "node_via_intermediate.pem", "ca.pem" }, false, false,
          "failed to verify x509_store (", false },
        { "valid from tomorrow", { "node_future.pem", "ca.pem" }, false, false, "Failing due to: Certificate is expired",
          false },
        { "expired yesterday", { "node_expired.pem", "ca.pem" }, false, false, "Failing due to: Certificate is expired",
          false },
    };
    return cases;
}

// Puts nothing between the texts, so the order of the names is the order in which ValidateIdentity
// meets the certificates.
std::string Join(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files)
        text += test::TestPki::Get().Text(file);
    return text;
}

// openssl verify -CAfile ca.pem -untrusted <all certificates> <first certificate>
bool OpenSSLVerifies(const IdentityCase& c)
{
    const test::TestPki& pki = test::TestPki::Get();
    std::string certificates;
    // Keys are left out by their file name: node_ok.key does not contain ".pem".
    for (const std::string& file : c.files)
        if (file.find(".pem") != std::string::npos)
            certificates += pki.Text(file);
    // The process id keeps test programs running side by side from overwriting each other's file.
    // Within one process each case replaces the file of the case before.
    const std::string untrusted = pki.Path(std::string("untrusted-") + std::to_string(::getpid()) + ".pem");
    FILE* f = std::fopen(untrusted.c_str(), "wb");
    std::fwrite(certificates.data(), 1, certificates.size(), f);
    std::fclose(f);
    // Certificates given as untrusted can only help to build the chain; trust comes from ca.pem
    // alone. That is why node_other_ca.pem fails here even with other_ca.pem beside it.
    const test::ProgramResult result = test::RunProgram(
        { "/usr/bin/openssl", "verify", "-CAfile", pki.Path("ca.pem"), "-untrusted", untrusted, pki.Path(c.files[0]) }, {});
    EXPECT_TRUE(result.finished);
    return result.exitCode == 0;
}

}

TEST(ValidateIdentity, FollowsTheTableAndOpenSSLVerifyAgrees)
{
    for (const IdentityCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        const size_t mark = LogCapture::Instance().Mark();
        EXPECT_EQ(c.valid, cssl::ValidateIdentity(Join(c.files), c.checkKey));
        if (c.valid) {
            // A valid row has an empty log text, so the absence of any failure line is checked
            // instead.
            EXPECT_FALSE(LogCapture::Instance().Contains("Failing due to", mark));
            EXPECT_TRUE(LogCapture::Instance().Contains("Issue  date: ", mark));
            EXPECT_TRUE(LogCapture::Instance().Contains("Expire date: ", mark));
        } else {
            // Exactly one, so a reason that is logged twice fails the test too.
            EXPECT_EQ(1u, LogCapture::Instance().Count(c.log, mark));
            // Comes in addition to the specific reason: an expired certificate logs "Failing due
            // to: Certificate is expired" and also this general line.
            EXPECT_EQ(1u, LogCapture::Instance().Count("Failing due to error: ", mark));
        }
        EXPECT_EQ(c.opensslAccepts, OpenSSLVerifies(c));
        // OpenSSL keeps its errors in a queue per thread, and a leftover entry could be taken for
        // the cause of a later, unrelated failure. The openssl command above runs in another
        // process and does not touch this queue.
        EXPECT_EQ(0u, ERR_peek_error()); // nothing left behind on this thread
    }
}

TEST(ValidateIdentity, EmptyOrGarbageFails)
{
    size_t mark = LogCapture::Instance().Mark();
    EXPECT_FALSE(cssl::ValidateIdentity("", false));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failing due to: Empty identity", mark));
    // Empty text gets only the plain line, unlike the failures in the table, which log the "error"
    // line as well.
    EXPECT_FALSE(LogCapture::Instance().Contains("Failing due to error", mark));

    mark = LogCapture::Instance().Mark();
    // The markers are right but the body cannot be decoded, so this gets past the check for empty
    // text and fails when the certificate is loaded.
    EXPECT_FALSE(cssl::ValidateIdentity("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n", false));
    EXPECT_TRUE(LogCapture::Instance().Contains("failed to load x509", mark));
}

TEST(ValidateIdentity, LogsTheDatesAsText)
{
    const size_t mark = LogCapture::Instance().Mark();
    ASSERT_TRUE(cssl::ValidateIdentity(Join({ "node_ok.pem", "ca.pem" }), false));
    // Two certificates, two dates each, asctime text without its line feed.
    EXPECT_EQ(2u, LogCapture::Instance().Count("Issue  date: ", mark));
    EXPECT_EQ(2u, LogCapture::Instance().Count("Expire date: ", mark));
    // Looks at every entry since the mark, not only at those with dates.
    for (const auto& entry : LogCapture::Instance().Since(mark))
        EXPECT_EQ(std::string::npos, entry.text.find('\n'));
}
