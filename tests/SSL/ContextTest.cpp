/*
 * Reads back the settings of the SSL_CTX objects made by CreateContextDH and CreateContext,
 * without opening a connection. CreateContext works in two ways: given an identity it loads a
 * certificate, chain and key to present, and given a host it makes a context that verifies its
 * peer. The test PKI supplies the PEM texts, and Certificates parses them again for comparison.
 * Refused input is recognised by an empty context and by the text logged since a mark.
 */
#include "LogCapture.h"
#include "SSL/Certificates.h"
#include "SSL/SSL.h"
#include "TestPki.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <set>
#include <string>

using corvanti::testing::LogCapture;
namespace test = corvanti::test;
namespace cssl = corvanti::SSL;

namespace {

// The suites a context offers below TLS 1.3 (TLS 1.3 suites are listed apart from them).
std::set<std::string> ClassicSuites(SSL_CTX* context)
{
    std::set<std::string> names;
    // The list belongs to the context and must not be freed here.
    STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
        // OpenSSL's cipher string does not govern TLS 1.3 suites, yet they appear in this list and
        // would upset the exact comparison.
        if (std::string(SSL_CIPHER_get_version(cipher)) != "TLSv1.3")
            names.insert(SSL_CIPHER_get_name(cipher));
    }
    return names;
}

// The default depends on how OpenSSL was built and configured, so it is measured on a fresh
// context and not written as a number.
int DefaultSecurityLevel()
{
    SSL_CTX* plain = SSL_CTX_new(TLS_method());
    const int level = SSL_CTX_get_security_level(plain);
    SSL_CTX_free(plain);
    return level;
}

}

TEST(Context, AnonymousContextOffersOnlyADHAES256SHAUpToTLS12)
{
    cssl::Initialize();
    cssl::Context context = cssl::CreateContextDH();
    ASSERT_TRUE(context);
    // Comparing whole sets also catches a suite that should not be there.
    EXPECT_EQ(std::set<std::string>{ "ADH-AES256-SHA" }, ClassicSuites(context.get()));
    EXPECT_EQ(TLS1_2_VERSION, SSL_CTX_get_max_proto_version(context.get()));
    // At a higher level OpenSSL would rule out the anonymous suite even though it is named.
    EXPECT_EQ(0, SSL_CTX_get_security_level(context.get()));
    EXPECT_EQ(SSL_VERIFY_NONE, SSL_CTX_get_verify_mode(context.get()));
}

TEST(Context, VerifyingContextKeepsTheDefaultSecurityLevelAndTrustsOnlyTheRootCA)
{
    cssl::Context anonymous = cssl::CreateContextDH(); // must not lower anyone else's level
    cssl::Context context = cssl::CreateContext("", "web.corvanti.test");
    ASSERT_TRUE(context);
    EXPECT_EQ(DefaultSecurityLevel(), SSL_CTX_get_security_level(context.get()));
    // Equality with the default would prove little if the default itself were 0.
    EXPECT_NE(0, SSL_CTX_get_security_level(context.get()));
    EXPECT_EQ(SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, SSL_CTX_get_verify_mode(context.get()));
    EXPECT_EQ(&cssl::VerifyCB, SSL_CTX_get_verify_callback(context.get()));

    // A get0 call lends the store's own list, so nothing is freed.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get()));
    // Exactly one object means that no system certificates were added beside the root.
    ASSERT_EQ(1, sk_X509_OBJECT_num(objects));
    cssl::Certificates ca(test::TestPki::Get().Text("ca.pem"));
    EXPECT_TRUE(cssl::SameCertificate(ca.Leaf(), X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, 0))));
}

TEST(Context, ExactlyOneArgumentMustBeGiven)
{
    // An identity is one PEM text with the certificate first and the key after it.
    const std::string identity = test::TestPki::Get().Text("srv_dns.pem") + test::TestPki::Get().Text("srv_dns.key");
    const struct
    {
        std::string identity;
        std::string host;
    } cases[] = { { "", "" }, { identity, "web.corvanti.test" } };
    // Neither argument and both arguments are refused alike, each with a single log line.
    for (const auto& c : cases) {
        const size_t mark = LogCapture::Instance().Mark();
        EXPECT_FALSE(cssl::CreateContext(c.identity, c.host));
        EXPECT_EQ(1u, LogCapture::Instance().Count("bad arguments", mark));
    }
}

TEST(Context, IdentityContextPresentsCertificateChainAndKey)
{
    const test::TestPki& pki = test::TestPki::Get();
    const std::string identity = pki.Text("srv_via_intermediate.pem") + pki.Text("intermediate.pem") + pki.Text("ca.pem")
        + pki.Text("srv_via_intermediate.key");
    cssl::Context context = cssl::CreateContext(identity, "");
    ASSERT_TRUE(context);
    cssl::Certificates leaf(pki.Text("srv_via_intermediate.pem"));
    EXPECT_TRUE(cssl::SameCertificate(leaf.Leaf(), SSL_CTX_get0_certificate(context.get())));
    STACK_OF(X509)* extra = nullptr;
    // This variant returns the extra certificates alone and does not fall back to another chain.
    // The count of 2 is the intermediate and the root; the leaf is held separately.
    SSL_CTX_get_extra_chain_certs_only(context.get(), &extra);
    EXPECT_EQ(2, sk_X509_num(extra));
    EXPECT_EQ(1, SSL_CTX_check_private_key(context.get()));
}

TEST(Context, IdentityWithoutKeyOrCertificateFails)
{
    const test::TestPki& pki = test::TestPki::Get();
    // A certificate without a key, a key without a certificate, and text that is not PEM end in
    // the same message.
    for (const std::string& identity : { pki.Text("srv_dns.pem"), pki.Text("srv_dns.key"), std::string("garbage") }) {
        const size_t mark = LogCapture::Instance().Mark();
        EXPECT_FALSE(cssl::CreateContext(identity, ""));
        EXPECT_TRUE(LogCapture::Instance().Contains("Failed to load Identity", mark));
    }
    // A key that does not belong to the certificate.
    const size_t mark = LogCapture::Instance().Mark();
    // Both parts can be read here, so the failure comes later, when OpenSSL compares the key with
    // the certificate already set, and the message differs.
    EXPECT_FALSE(cssl::CreateContext(pki.Text("srv_dns.pem") + pki.Text("srv_ip4.key"), ""));
    EXPECT_TRUE(LogCapture::Instance().Contains("SSL_CTX_use_PrivateKey failed", mark));
}

TEST(Context, CertificatesReadsLeafAndChainInOrder)
{
    const test::TestPki& pki = test::TestPki::Get();
    cssl::Certificates all(pki.Text("node_ok.pem") + pki.Text("intermediate.pem") + pki.Text("ca.pem"));
    ASSERT_TRUE(all.IsLoaded());
    // Count includes the leaf, while Chain starts after it: three certificates give Chain()[0] and
    // Chain()[1].
    ASSERT_EQ(3u, all.Count());
    cssl::Certificates ca(pki.Text("ca.pem"));
    cssl::Certificates inter(pki.Text("intermediate.pem"));
    EXPECT_TRUE(cssl::SameCertificate(inter.Leaf(), all.Chain()[0]));
    EXPECT_TRUE(cssl::SameCertificate(ca.Leaf(), all.Chain()[1]));
    // The comparison must also be able to say no, or the matches above would prove nothing.
    EXPECT_FALSE(cssl::SameCertificate(ca.Leaf(), inter.Leaf()));
    EXPECT_FALSE(cssl::SameCertificate(nullptr, ca.Leaf()));
    EXPECT_FALSE(cssl::Certificates("").IsLoaded());
    // Readable PEM, but with no certificate in it.
    EXPECT_FALSE(cssl::Certificates(pki.Text("ca.key")).IsLoaded());
}
