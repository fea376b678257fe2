// The three web-service forms: field order, values and signature.

#include "Web/WebForms.h"

#include "Settings/Network.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using corvanti::Net::HTTPS;

namespace {

// Keeps the order of the fields, which matters because the signature is made over the values in
// that order.
std::vector<std::string> Names(const HTTPS::Params& form)
{
    std::vector<std::string> names;
    for (const auto& field : form)
        names.push_back(field.first);
    return names;
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    // Two hexadecimal digits and the terminating zero.
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Expects the time stamp and the signature as the last two fields, in that order.
void ExpectSignedNow(const HTTPS::Params& form)
{
    // With fewer than two fields the iterators below would leave the container.
    ASSERT_GE(form.size(), 2u);
    auto token = form.rbegin();
    auto stamp = std::next(token);
    const long long seconds = std::stoll(stamp->second);
    // Allows for the time between making the form and checking it.
    EXPECT_LE(std::llabs(seconds - static_cast<long long>(std::time(nullptr))), 5);
    std::string signedText;
    // The values are joined without names or separators, time stamp included and token left out,
    // and the key follows: "1", "a" and "5" are signed as "1a5" plus the key.
    for (auto it = form.begin(); it != std::prev(form.end()); ++it)
        signedText += it->second;
    EXPECT_EQ(token->second, Md5Hex(signedText + corvanti::Settings::Network::WebSigningKey()));
}

TEST(WebForms, AddNode)
{
    const HTTPS::Params form = corvanti::control::MakeAddNodeForm("a@b.c", "pw d", "host", "hid-1", "CSR");
    EXPECT_EQ(Names(form), (std::vector<std::string>{"ver", "email", "password", "platform", "name", "hid", "csr",
                                                     "timestamp", "token"}));
    std::vector<std::string> values;
    for (const auto& field : form)
        values.push_back(field.second);
    // Drops the time stamp and the token, which change from call to call; seven of the nine fields
    // remain.
    values.resize(7);
    EXPECT_EQ(values, (std::vector<std::string>{"1", "a@b.c", "pw d", "OSX", "host", "hid-1", "CSR"}));
    ExpectSignedNow(form);
}

TEST(WebForms, DeleteNode)
{
    const HTTPS::Params form = corvanti::control::MakeDeleteNodeForm("a@b.c", "pw", "hid-1");
    EXPECT_EQ(Names(form), (std::vector<std::string>{"ver", "email", "password", "hid", "timestamp", "token"}));
    EXPECT_EQ(std::next(form.begin(), 3)->second, "hid-1");
    ExpectSignedNow(form);
}

TEST(WebForms, DeleteAllNodes)
{
    const HTTPS::Params form = corvanti::control::MakeDeleteAllNodesForm("a@b.c", "pw");
    EXPECT_EQ(Names(form), (std::vector<std::string>{"ver", "email", "password", "timestamp", "token"}));
    ExpectSignedNow(form);
}

}
