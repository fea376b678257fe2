/*
 * Reads proxy settings from JSON and writes them back, checking each field and that the round trip
 * loses nothing. Reading starts from the defaults that Create gives, and a section that is absent
 * or not an object leaves them in place. Writing turns the booleans into the texts "true" and
 * "false", which reading accepts again. The last test covers the separate record of connection
 * parameters.
 */
#include "ConnectParameters.h"
#include "ProxySettings.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

using corvanti::ConnectParameters;
using corvanti::ProxySettings;
using control_test::Compact;

namespace {

// A row is filled in member order: the JSON text, then the eight fields wanted from it. Keep the
// two in step when adding a field.
struct ProxyCase
{
    std::string json;
    bool enabled;
    // The port and the DNS switch are texts, not a number and a boolean, so they can also be
    // empty.
    std::string type, host, port, dns;
    bool authEnabled;
    std::string user, password;
};

}

TEST(ProxySettings, Defaults)
{
    const ProxySettings::Ptr settings = ProxySettings::Create();
    EXPECT_FALSE(settings->enabled);
    EXPECT_EQ(settings->type, "none");
    EXPECT_EQ(settings->host, "");
    EXPECT_EQ(settings->port, "");
    // Unlike the two enabled flags, this one starts switched on.
    EXPECT_EQ(settings->dns, "true");
    EXPECT_FALSE(settings->authEnabled);
    EXPECT_EQ(settings->user, "");
    EXPECT_EQ(settings->password, "");
    EXPECT_EQ(Compact(ProxySettings::ProxySettingsToJson(settings)),
              "{\"proxy_auth\":{\"enabled\":\"false\",\"proxy_passwd\":\"\",\"proxy_user\":\"\"},"
              "\"proxy_settings\":{\"enabled\":\"false\",\"proxy_dns\":\"true\",\"proxy_host\":\"\",\"proxy_port\":\"\",\"proxy_type\":\"none\"}}");
}

TEST(ProxySettings, FromJson)
{
    // The enabled flags accept true and "true" but not "TRUE", "1" or the number 1, which is
    // stricter than Mapper::ReadBool, where 1 is true. A number given for a text is turned into
    // text, so 8080 reads as "8080". For "proxy_dns" three cases differ: absent or a container
    // keeps "true", while null gives the empty text.
    const std::vector<ProxyCase> cases = {
        {"{}", false, "none", "", "", "true", false, "", ""},
        {"{\"proxy_settings\":{\"enabled\":\"true\",\"proxy_type\":\"socks5\",\"proxy_host\":\"p.example\",\"proxy_port\":\"1080\",\"proxy_dns\":\"false\"},"
         "\"proxy_auth\":{\"enabled\":true,\"proxy_user\":\"u\",\"proxy_passwd\":\"secret\"}}",
         true, "socks5", "p.example", "1080", "false", true, "u", "secret"},
        // A present section without a type gives the empty type, not "none".
        {"{\"proxy_settings\":{\"enabled\":true,\"proxy_port\":8080}}", true, "", "", "8080", "true", false, "", ""},
        {"{\"proxy_settings\":{\"enabled\":\"TRUE\"}}", false, "", "", "", "true", false, "", ""},
        {"{\"proxy_settings\":{\"enabled\":\"1\"},\"proxy_auth\":{\"enabled\":1}}", false, "", "", "", "true", false, "", ""},
        {"{\"proxy_settings\":{\"proxy_dns\":null}}", false, "", "", "", "", false, "", ""},
        // Sections of another kind than an object read as absent.
        {"{\"proxy_settings\":\"socks5\",\"proxy_auth\":[\"u\",\"p\"]}", false, "none", "", "", "true", false, "", ""},
        {"{\"proxy_settings\":[{\"enabled\":\"true\"}],\"proxy_auth\":5}", false, "none", "", "", "true", false, "", ""},
        // Members that are containers are no settings.
        {"{\"proxy_settings\":{\"enabled\":\"true\",\"proxy_host\":{\"h\":1},\"proxy_type\":[\"http\"],\"proxy_dns\":{}},"
         "\"proxy_auth\":{\"enabled\":\"true\",\"proxy_user\":[1],\"proxy_passwd\":{\"p\":2}}}",
         true, "", "", "", "true", true, "", ""},
        {"null", false, "none", "", "", "true", false, "", ""},
        {"[1,2]", false, "none", "", "", "true", false, "", ""},
        {"\"proxy_settings\"", false, "none", "", "", "true", false, "", ""},
    };
    for (const ProxyCase& c : cases) {
        const ProxySettings::Ptr s = ProxySettings::JsonToProxySettings(JsonFromText(c.json));
        // The lines below dereference the record, so a null one has to end the test here.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->enabled, c.enabled) << c.json;
        EXPECT_EQ(s->type, c.type) << c.json;
        EXPECT_EQ(s->host, c.host) << c.json;
        EXPECT_EQ(s->port, c.port) << c.json;
        EXPECT_EQ(s->dns, c.dns) << c.json;
        EXPECT_EQ(s->authEnabled, c.authEnabled) << c.json;
        EXPECT_EQ(s->user, c.user) << c.json;
        EXPECT_EQ(s->password, c.password) << c.json;

        // Written and read back, every record is the same record.
        const ProxySettings::Ptr back = ProxySettings::JsonToProxySettings(ProxySettings::ProxySettingsToJson(s));
        // Compares the records themselves, not the pointers. The empty type is a good example: it
        // is written as "" and must not come back as "none".
        EXPECT_TRUE(*back == *s) << c.json;
    }
}

TEST(ProxySettings, EveryValueIsWrittenAsAString)
{
    // The DNS switch is left alone, so its default shows up in the expected text.
    ProxySettings::Ptr s = ProxySettings::Create();
    s->enabled = true;
    s->type = "http";
    s->host = "h";
    s->port = "3128";
    s->authEnabled = true;
    s->user = "u";
    s->password = "p";
    const Json::Value json = ProxySettings::ProxySettingsToJson(s);
    EXPECT_EQ(Compact(json),
              "{\"proxy_auth\":{\"enabled\":\"true\",\"proxy_passwd\":\"p\",\"proxy_user\":\"u\"},"
              "\"proxy_settings\":{\"enabled\":\"true\",\"proxy_dns\":\"true\",\"proxy_host\":\"h\",\"proxy_port\":\"3128\",\"proxy_type\":\"http\"}}");
    // No record at all writes the defaults rather than failing.
    EXPECT_EQ(ProxySettings::ProxySettingsToJson(ProxySettings::Ptr()), ProxySettings::ProxySettingsToJson(ProxySettings::Create()));
}

TEST(ConnectParameters, HoldsCopiesInOrder)
{
    std::string device = "d1";
    // All six arguments are texts, so the compiler would not notice two of them swapped; the
    // differing values do.
    const ConnectParameters::Ptr p = ConnectParameters::Create(device, "server", "client", "lz4", "crypt_ssl", "true");
    // Changed after Create, so the check below passes only if the record has its own copy.
    device = "changed";
    EXPECT_EQ(p->deviceId, "d1");
    EXPECT_EQ(p->serverNodeId, "server");
    EXPECT_EQ(p->clientNodeId, "client");
    EXPECT_EQ(p->compression, "lz4");
    EXPECT_EQ(p->encryption, "crypt_ssl");
    EXPECT_EQ(p->reconnect, "true");
}
