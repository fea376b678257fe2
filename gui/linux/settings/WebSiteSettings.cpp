/*
 * Reads each setting with a built-in fallback and trims it; the two addresses also lose their
 * trailing slashes, while the campaign tag does not.
 */
#include "settings/WebSiteSettings.h"

#include "Settings/Global.h"

namespace WebSiteSettings {

namespace Key {
const char* const web_site_url = "web_site_url";
const char* const user_guide_url = "user_guide_url";
const char* const utm_source = "utm_source";
}

namespace Default {
const char* const web_site_url = "https://www.corvanti.com";
const char* const user_guide_url = "https://docs.corvanti.com";
const char* const utm_source = "corvanti-linux";
}

namespace {

QString Value(const char* key, const char* fallback)
{
    QString text = QString::fromStdString(corvanti::Settings::Global::Get(key, fallback)).trimmed();
    // The fallback is applied again here because a setting that is present but blank trims to
    // nothing.
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The paths are appended with their leading slash.
QString BaseAddress(const char* key, const char* fallback)
{
    QString address = Value(key, fallback);
    // Takes off every trailing slash, so "host//" becomes "host" and appending "/page" gives a
    // single slash.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

QString WebSiteURL()
{
    return BaseAddress(Key::web_site_url, Default::web_site_url);
}

QString UserGuideURL()
{
    return BaseAddress(Key::user_guide_url, Default::user_guide_url);
}

QString UtmSource()
{
    return Value(Key::utm_source, Default::utm_source);
}

}
