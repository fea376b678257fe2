/*
 * Checks which server certificates a client accepts for a host. One table of certificate, host and
 * verdict is used twice, by calling CertificateNamesHost directly and through real handshakes with
 * an OpenSSL server, so the two paths have to agree. A second table keeps the host fixed and
 * varies the chain the server sends and the certificate's dates and issuer. For the handshakes
 * StartServer builds the server's arguments and Connect opens the socket, hands it to
 * CreateSSLTransport and records what became of the descriptor. Log checks look only at text
 * written after a mark.
 */
#include "IO/SSLTransport.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "OpenSSLServer.h"
#include "SSL/HostCheck.h"
#include "SSL/SSL.h"
#include "TestPki.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

using corvanti::testing::LogCapture;
namespace test = corvanti::test;
namespace cssl = corvanti::SSL;

namespace {

struct HostCase
{
    // A base name in the test PKI: ".pem" is added to load it, and ".key" as well when a server
    // presents it.
    const char* certificate;
    const char* host;
    bool accepted;
};

// Exact subject alternative names of the host's kind first, then the last common name.
const HostCase kHosts[] = {
    { "srv_dns", "web.corvanti.test", true },
    { "srv_dns", "WEB.corvanti.test", false },          // letter case counts
    { "srv_dns", "corvanti.test", false },
    { "srv_dns", "web.corvanti.test.", false },         // the whole entry, exactly
    { "srv_dns", "fallback-cn.example", true },         // the common name after the names
    { "srv_case", "web.corvanti.test", false },
    { "srv_wildcard", "web.corvanti.test", false },     // no wildcard matching
    { "srv_ip4", "127.0.0.1", true },
    { "srv_ip4", "127.0.0.2", false },
    { "srv_ip4", "::ffff:127.0.0.1", false },           // a 16-byte host never meets a 4-byte entry
    { "srv_ip6", "::1", true },
    { "srv_ip6", "0:0:0:0:0:0:0:1", true },
    { "srv_ip6", "::1%lo", true },                      // the zone is ignored
    { "srv_ip6", "127.0.0.1", false },
    { "srv_dotted_dns", "127.0.0.1", false },           // a DNS entry does not count for an address
    { "srv_cn_ip", "127.0.0.1", true },                 // the common name's text does
    { "srv_cn_only", "cn.corvanti.test", true },
    { "srv_cn_only", "CN.corvanti.test", false },
    { "srv_two_cn", "last.corvanti.test", true },
    { "srv_two_cn", "first.corvanti.test", false },     // only the last common name
    { "srv_san_and_cn", "cn.corvanti.test", true },
    { "srv_san_and_cn", "web.corvanti.test", true },
};

// The result is null when the text holds no readable certificate, so a caller has to test it
// before use.
std::unique_ptr<X509, decltype(&X509_free)> LoadCertificate(const std::string& name)
{
    const std::string pem = test::TestPki::Get().Text(name + ".pem");
    // The BIO reads pem's memory in place without a copy, so pem must outlive it. The parsed X509
    // is an object of its own and can be returned.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return std::unique_ptr<X509, decltype(&X509_free)>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

std::string TempFile(const std::string& name, const std::string& text)
{
    static int counter = 0;
    // The process id keeps parallel test runs apart and the counter keeps servers within one run
    // apart: tmp-4711-1-chain.pem is followed by tmp-4711-2-chain.pem.
    const std::string path = test::TestPki::Get().Path("tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// A certificate server for name: its certificate, key and (unless withoutCA) the root CA.
std::unique_ptr<test::OpenSSLServer> StartServer(const std::string& name, const std::string& extraChain = "",
                                                 bool withoutCA = false)
{
    const test::TestPki& pki = test::TestPki::Get();
    std::vector<std::string> arguments = { "-cert", pki.Path(name + ".pem"), "-key", pki.Path(name + ".key"), "-rev" };
    // The extra certificate goes before the root, so the chain runs from the leaf's issuer
    // upwards.
    std::string chain = extraChain.empty() ? std::string() : pki.Text(extraChain + ".pem");
    if (!withoutCA)
        chain += pki.Text("ca.pem");
    // With neither an extra certificate nor the root there is nothing to send, and the option is
    // left out altogether.
    if (!chain.empty()) {
        arguments.push_back("-cert_chain");
        arguments.push_back(TempFile("chain.pem", chain));
    }
    return std::unique_ptr<test::OpenSSLServer>(new test::OpenSSLServer(arguments));
}

// The outcome of one connection. With a transport set, the descriptor belongs to it. Without one,
// fd is just a number whose descriptor is already closed, and leftOpen tells the state it was in
// before that.
struct Attempt
{
    corvanti::IO::Transport::Ptr transport;
    int fd = -1;
    // Means something only after a failed handshake; it also stays false when the TCP connection
    // fails or the attempt succeeds.
    bool leftOpen = false;
};

Attempt Connect(uint16_t port, const cssl::Context& context, long* serial = nullptr)
{
    Attempt attempt;
    attempt.fd = test::ConnectTcp(port);
    if (attempt.fd < 0)
        return attempt;
    // Taken before the handshake, as the comparison on failure needs the original flags.
    const int flags = ::fcntl(attempt.fd, F_GETFL);
    attempt.transport = corvanti::IO::CreateSSLTransport("[127.0.0.1]:" + std::to_string(port), attempt.fd, context,
                                                         false, serial, 20000);
    // On failure the descriptor is still ours: say whether it is open before closing it.
    if (!attempt.transport) {
        // Being open is not enough: a descriptor left non-blocking, for example, would have other
        // flags and count as not given back.
        attempt.leftOpen = test::IsOpenDescriptor(attempt.fd) && ::fcntl(attempt.fd, F_GETFL) == flags;
        ::close(attempt.fd);
    }
    return attempt;
}

}

TEST(HostCheck, CertificateNamesHostFollowsTheTable)
{
    LogCapture::Instance();
    for (const HostCase& c : kHosts) {
        SCOPED_TRACE(std::string(c.certificate) + " / " + c.host);
        auto certificate = LoadCertificate(c.certificate);
        ASSERT_TRUE(certificate);
        const size_t mark = LogCapture::Instance().Mark();
        // The last argument returns in the log as the "[0]" prefix searched for below.
        EXPECT_EQ(c.accepted, cssl::CertificateNamesHost(certificate.get(), c.host, 0));
        // A refusal logs exactly one such line and an acceptance none, so a stray message fails
        // the row too.
        EXPECT_EQ(c.accepted ? 0u : 1u, LogCapture::Instance().Count("[0]: host check failed", mark));
    }
}

TEST(HostCheck, LogsTheNamesItSees)
{
    auto certificate = LoadCertificate("srv_two_cn");
    const size_t mark = LogCapture::Instance().Mark();
    // The host matches neither name, and both common names must still appear in the log, although
    // only the last one can decide.
    EXPECT_FALSE(cssl::CertificateNamesHost(certificate.get(), "nobody.corvanti.test", 0));
    EXPECT_TRUE(LogCapture::Instance().Contains("[0]: cn: 'first.corvanti.test'", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("[0]: cn: 'last.corvanti.test'", mark));

    certificate = LoadCertificate("srv_dns");
    EXPECT_TRUE(cssl::CertificateNamesHost(certificate.get(), "web.corvanti.test", 0));
    EXPECT_TRUE(LogCapture::Instance().Contains("[0]: dnsname 'web.corvanti.test'", mark));
}

// The same table through a real handshake with openssl s_server.
TEST(HostCheck, HandshakeWithOpenSSLServerFollowsTheTable)
{
    cssl::Initialize();
    for (const HostCase& c : kHosts) {
        SCOPED_TRACE(std::string(c.certificate) + " / " + c.host);
        // The certificate is fixed on the server's command line, so each row needs a server of its
        // own.
        auto server = StartServer(c.certificate);
        ASSERT_NE(0, server->Port()) << server->Output();
        // The host to check travels in the context. The TCP connection goes to the loopback
        // address whatever the row says, so names such as web.corvanti.test need not resolve.
        cssl::Context context = cssl::CreateContext("", c.host);
        ASSERT_TRUE(context);
        const size_t mark = LogCapture::Instance().Mark();
        Attempt attempt = Connect(server->Port(), context);
        EXPECT_EQ(c.accepted, static_cast<bool>(attempt.transport));
        EXPECT_TRUE(LogCapture::Instance().Contains(std::string("[0]: hostname: '") + c.host + "'", mark));
        // A refusal leaves a trail of three messages: the cause, the failed handshake and the
        // failed creation of the transport.
        if (!c.accepted) {
            EXPECT_TRUE(LogCapture::Instance().Contains("[0]: host check failed", mark));
            EXPECT_TRUE(LogCapture::Instance().Contains("Failed to perform SSL connect", mark));
            EXPECT_TRUE(LogCapture::Instance().Contains("Failed to create SSL object", mark));
        }
        if (attempt.transport)
            attempt.transport->Shutdown();
    }
}

namespace {

// One server setup, with the certificates it sends besides its own and the verdict expected for
// them.
struct ChainCase
{
    const char* certificate;
    const char* extraChain;
    bool withoutCA;
    bool accepted;
    // Text the log must contain. An empty string turns that check off, as in the accepted rows.
    const char* log;
};

// The first two rows differ from the next two only in sending the root, which alone decides the
// verdict. The last row sends other_ca and the expected root, so its refusal does not come from a
// missing CA.
const ChainCase kChains[] = {
    { "srv_dns", "", false, true, "" },
    { "srv_via_intermediate", "intermediate", false, true, "" },
    { "srv_dns", "", true, false, "unexpected ca" },                 // verified, but the CA was not sent
    { "srv_via_intermediate", "intermediate", true, false, "unexpected ca" },
    { "srv_expired", "", false, false, "certificate has expired" },
    { "srv_future", "", false, false, "certificate is not yet valid" },
    { "srv_other_ca", "other_ca", false, false, "Failed to perform SSL connect" },
};

}

TEST(SSLTransport, ServerChainsFollowTheTable)
{
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(std::string(c.certificate) + (c.withoutCA ? " without the CA" : ""));
        auto server = StartServer(c.certificate, c.extraChain, c.withoutCA);
        ASSERT_NE(0, server->Port()) << server->Output();
        // The same host serves each row, which leaves the chain and the dates to decide.
        cssl::Context context = cssl::CreateContext("", "web.corvanti.test");
        const size_t mark = LogCapture::Instance().Mark();
        long serial = -1;
        Attempt attempt = Connect(server->Port(), context, &serial);
        EXPECT_EQ(c.accepted, static_cast<bool>(attempt.transport));
        if (*c.log) {
            EXPECT_TRUE(LogCapture::Instance().Contains(c.log, mark));
        }
        if (attempt.transport) {
            EXPECT_NE(0, serial);
            EXPECT_TRUE(LogCapture::Instance().Contains("Cert serial of '[127.0.0.1]:", mark));
            EXPECT_EQ(corvanti::IO::Transport::Outgoing, attempt.transport->GetDirection());
            attempt.transport->Shutdown();
        } else {
            // serial went in as -1, so 0 shows that a failed attempt resets it and does not leave
            // the caller's value.
            EXPECT_EQ(0, serial);
            // A failed attempt leaves the descriptor open, blocking, and the caller's.
            EXPECT_TRUE(attempt.leftOpen);
        }
    }
}

TEST(SSLTransport, TalksToTheCertificateServer)
{
    auto server = StartServer("srv_dns");
    ASSERT_NE(0, server->Port());
    cssl::Context context = cssl::CreateContext("", "web.corvanti.test");
    Attempt attempt = Connect(server->Port(), context);
    ASSERT_TRUE(attempt.transport);
    context.reset(); // the connection needs nothing more of the caller's handle
    // Five letters and the newline make 6 bytes, and Send reports the count it was given.
    EXPECT_EQ(6, attempt.transport->Send("hello\n", 6));
    std::string line;
    std::mutex lock;
    std::condition_variable done;
    bool got = false;
    ASSERT_TRUE(attempt.transport->RecvUntil('\n', [&](const char* data, size_t length, int err) {
        std::lock_guard<std::mutex> guard(lock);
        line.assign(data, length);
        // An error is folded into the text: "olleh\n" would become "olleh\n!" and fail the final
        // comparison, so no second variable is needed.
        line += err ? "!" : "";
        got = true;
        done.notify_all();
    }));
    // Locked only after RecvUntil has returned. The callback takes the same mutex, so holding it
    // during the call would block a callback that runs straight away.
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(20), [&] { return got; }));
    // The server reverses the text and leaves the newline at the end.
    EXPECT_EQ("olleh\n", line);
}
