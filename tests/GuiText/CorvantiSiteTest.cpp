/*
 * Checks the web addresses that CorvantiSite builds from the settings and those that it hands over
 * to be opened. The fixture stores the base addresses and the source tag before each test, and its
 * OpenedUrls member records the openings in call order, so that a test can compare the whole list
 * at its end. Addresses that can't be used must leave no entry in that list.
 */
#include "OpenedUrls.h"
#include "settings/WebSiteSettings.h"

#include "GlobalSettingsFile.h"

#include <gtest/gtest.h>

using corvanti::testing::GlobalSettingsFile;

class CorvantiSiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::web_site_url, "https://site.test");
        GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::user_guide_url, "https://guide.test/");
        // The space shows that the value is percent-encoded: it appears as "build%207" in the
        // support link.
        GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::utm_source, "build 7");
    }
    void TearDown() override { GlobalSettingsFile::Instance().Reset(); }

    OpenedUrls opened;
};

TEST_F(CorvantiSiteTest, PagesOfTheWebSiteAndTheUserGuide)
{
    EXPECT_EQ(CorvantiSite::loginUserURL().toString(), "https://site.test/account/mac");
    EXPECT_EQ(CorvantiSite::registerUserURL().toString(), "https://site.test/registration/mac");
    EXPECT_EQ(CorvantiSite::resetPaswordURL().toString(), "https://site.test/recovery/mac");

    CorvantiSite::contactSupport();
    // The guide address ends in a slash and the site address does not, yet each page is joined to
    // its base with a single one.
    CorvantiSite::openHelp();
    CorvantiSite::downloadApp();
    EXPECT_EQ(opened.urls(), QStringList({
                                 "https://site.test/contacts/?utm_source=build%207&utm_medium=software&utm_campaign=softwaretracking",
                                 "https://guide.test/user-guides/corvanti-mac.html",
                                 "https://site.test/download.html",
                             }));
}

TEST_F(CorvantiSiteTest, DefaultsWhenNothingIsSet)
{
    // Drops the values from SetUp, so that the addresses must come from the built-in defaults.
    GlobalSettingsFile::Instance().Reset();
    EXPECT_EQ(CorvantiSite::loginUserURL().toString(), QString(WebSiteSettings::Default::web_site_url) + "/account/mac");
    CorvantiSite::contactSupport();
    CorvantiSite::openHelp();
    EXPECT_EQ(opened.urls(),
              QStringList({QString(WebSiteSettings::Default::web_site_url) + "/contacts/?utm_source=" +
                               WebSiteSettings::Default::utm_source + "&utm_medium=software&utm_campaign=softwaretracking",
                           QString(WebSiteSettings::Default::user_guide_url) + "/user-guides/corvanti-mac.html"}));
}

TEST_F(CorvantiSiteTest, AccountPageCarriesOnlyAValidEmail)
{
    // An address that fails the check is left out, and the page still opens without a query.
    // "user@localhost" fails for want of a dot in its domain. In the valid one "+" becomes "%2B",
    // because a bare plus in a query is often read as a space.
    const struct
    {
        const char* email;
        const char* opened;
    } cases[] = {
        {"first.last+tag@example.com", "https://site.test/account/mac?email=first.last%2Btag%40example.com"},
        {"", "https://site.test/account/mac"},
        {"not an address", "https://site.test/account/mac"},
        {"user@localhost", "https://site.test/account/mac"},
    };
    for (const auto& c : cases)
        CorvantiSite::openURL(CorvantiSite::loginUserURL(), c.email);
    // Each case must open exactly one page, or the positions in the loop below would not match the
    // cases.
    ASSERT_EQ(opened.urls().size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(opened.urls().at(qsizetype(i)), QString::fromLatin1(cases[i].opened)) << cases[i].email;
}

TEST_F(CorvantiSiteTest, QueryFromEmail)
{
    EXPECT_EQ(CorvantiSite::queryFromEmail("a@b.cd"), std::optional<QString>("email=a%40b.cd"));
    // An invalid address gives no query at all, not an empty one.
    EXPECT_EQ(CorvantiSite::queryFromEmail("a@b"), std::nullopt);
}

TEST_F(CorvantiSiteTest, AddressAndQueryWhicheverIsPresent)
{
    CorvantiSite::openUrl(QString("https://x.test/p"), QString("q=1"));
    CorvantiSite::openUrl(QString("https://x.test/p"), std::nullopt);
    CorvantiSite::openUrl(std::nullopt, std::nullopt);
    // A query alone, or a text that is no absolute URL, names nothing to open.
    CorvantiSite::openUrl(std::nullopt, QString("q=1"));
    CorvantiSite::openUrl(QString("https://bad host/"), std::nullopt);
    // Of the five calls only the first two open something, with the query joined to the address by
    // "?".
    EXPECT_EQ(opened.urls(), QStringList({"https://x.test/p?q=1", "https://x.test/p"}));
}

TEST_F(CorvantiSiteTest, AnUnusableBaseAddressOpensNothing)
{
    // This text is no absolute URL, so neither the support page nor the account page built on it
    // may open, even with a valid email.
    GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::web_site_url, "not a site");
    CorvantiSite::contactSupport();
    CorvantiSite::openURL(CorvantiSite::loginUserURL(), "a@b.cd");
    EXPECT_TRUE(opened.urls().isEmpty()) << opened.urls().join(' ').toStdString();
}
