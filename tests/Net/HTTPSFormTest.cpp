/*
 * Pins the bytes of a signed web form, from percent encoding through the appended token to the
 * complete HTTP request text. Expected digests come from a Python child process, so the signing
 * tests need a working interpreter. The signing key lives in settings shared by the whole process,
 * so the tests that depend on it set or remove it before they sign.
 */
#include "Net/HTTPS.h"
#include "Net/HTTPSImpl.h"
#include "Settings/Network.h"

#include "ChildProcess.h"
#include "GlobalSettingsFile.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <ctime>

using corvanti::Net::HTTPS;
using corvanti::Net::HTTPSImpl;
using corvanti::Net::URLEncode;
using corvanti::testing::GlobalSettingsFile;

namespace {

// The MD5 of the concatenated texts, by Python's hashlib: an implementation that is not ours.
std::string PythonMD5(const std::vector<std::string>& parts)
{
    // Hashing the parts one after another gives the digest of their concatenation. With "-c",
    // Python's sys.argv[0] is "-c" itself, so the texts start at index 1. The surrogateescape
    // handler restores argument bytes that are not valid UTF-8.
    std::string script = "import hashlib,sys\nh=hashlib.md5()\n";
    for (size_t i = 1; i <= parts.size(); ++i)
        script += "h.update(sys.argv[" + std::to_string(i) + "].encode('utf-8','surrogateescape'))\n";
    script += "print(h.hexdigest())\n";
    std::vector<std::string> argv = {corvanti::testing::SimProcess::Python(), "-c", script};
    argv.insert(argv.end(), parts.begin(), parts.end());
    corvanti::test::ProgramResult result = corvanti::test::RunProgram(argv, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out.substr(0, result.out.find('\n'));
}

}

TEST(HTTPSForm, URLEncodeTable)
{
    struct Case { std::string in; std::string out; };
    // Encoding works byte by byte with upper-case digits: the UTF-8 bytes C3 A4 become %C3%A4. A
    // space turns into a plus, so a literal plus has to become %2B. The zero byte needs an
    // explicit length, because a plain C string would end there.
    const Case cases[] = {
        {"~\xC3\xA4", "%7E%C3%A4"},
        {"ABCXYZabcxyz0189_.-", "ABCXYZabcxyz0189_.-"},
        {"a b", "a+b"},
        {"a b&c", "a+b%26c"},
        {"=+/?%#", "%3D%2B%2F%3F%25%23"},
        {std::string("\0", 1), "%00"},
        {"\xFF\x80\x7F", "%FF%80%7F"},
        {"*'()!", "%2A%27%28%29%21"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(HTTPSForm, SignedFormAsSent)
{
    GlobalSettingsFile::Instance().Remove(corvanti::Settings::Network::Key::web_signing_key);
    HTTPS::Params params = {{"ver", "1"}, {"name", "a b&c"}, {"timestamp", "1700000000"}};
    HTTPS::AddSignature(params);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params.back().first, "token");
    // The token hashes the raw values in list order, without names or separators, and then the
    // key. Only the body is percent-encoded.
    const std::string expected =
        PythonMD5({"1", "a b&c", "1700000000", corvanti::Settings::Network::Default::web_signing_key});
    EXPECT_EQ(params.back().second, expected);
    EXPECT_EQ(HTTPSImpl::FormBody(params), "ver=1&name=a+b%26c&timestamp=1700000000&token=" + expected);
}

TEST(HTTPSForm, SignatureUsesTheSigningKeySetting)
{
    GlobalSettingsFile::Instance().Set(corvanti::Settings::Network::Key::web_signing_key, "k3y-Test");
    HTTPS::Params params = {{"email", "\xC3\xA4@example.com"}, {"timestamp", "5"}};
    HTTPS::AddSignature(params);
    // Removed before the first assertion, since a failing ASSERT leaves the test and would pass
    // this key on to later ones.
    GlobalSettingsFile::Instance().Remove(corvanti::Settings::Network::Key::web_signing_key);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params.back().second, PythonMD5({"\xC3\xA4@example.com", "5", "k3y-Test"}));
    // Lower-case hexadecimal, 32 digits.
    EXPECT_EQ(params.back().second.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(params.back().second.size(), 32u);
}

TEST(HTTPSForm, RepeatedNamesKeepTheirOrder)
{
    HTTPS::Params params = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    // A map keyed by name would lose one of the two "a" fields or move it.
    EXPECT_EQ(HTTPSImpl::FormBody(params), "a=1&b=2&a=3");
    EXPECT_EQ(HTTPSImpl::FormBody(HTTPS::Params()), "");
}

TEST(HTTPSForm, TimestampIsTheCurrentSecond)
{
    // Reading the clock on both sides keeps the check valid when the second changes during the
    // call.
    long before = static_cast<long>(std::time(nullptr));
    std::string stamp = HTTPS::GetTimestamp();
    long after = static_cast<long>(std::time(nullptr));
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    long value = std::stol(stamp);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}

TEST(HTTPSForm, RequestTextCountsTheBodyOnly)
{
    HTTPSImpl request(HTTPSImpl::RequestType::POST, "web.example", "8063", "/nodes/add",
                      HTTPS::Params{{"ver", "1"}, {"email", "a@b.c"}});
    // These are 19 bytes, as "@" grows to three characters. The line break sent after the body is
    // not counted in Content-Length.
    const std::string body = "ver=1&email=a%40b.c";
    const std::string text = request.RequestText();
    const std::string head = "POST /nodes/add HTTP/1.1\r\n"
                             "Host: web.example\r\n"
                             "Accept: */*\r\n"
                             "User-Agent: ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_NE(text.find(" (Macintosh; Intel Mac OS X)\r\n"
                        "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n"
                        "Connection: close\r\n"
                        "\r\n" + body + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - body.size() - 2), body + "\r\n");
}

TEST(HTTPSForm, EmptyFormHasContentLengthZero)
{
    // With no body, the end of the last header, the blank line and the closing line break follow
    // each other directly.
    HTTPSImpl request(HTTPSImpl::RequestType::POST, "h", "1", "/p", HTTPS::Params());
    const std::string text = request.RequestText();
    EXPECT_NE(text.find("Content-Length: 0\r\nConnection: close\r\n\r\n\r\n"), std::string::npos) << text;
}
