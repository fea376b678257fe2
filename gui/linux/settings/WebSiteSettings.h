#pragma once

#include <QString>

// The global settings that place the service's web pages, and their defaults: the web site's
// and the user guide's base addresses (scheme and host, no trailing slash) and the campaign
// tag of this build. Each value is read at every call.
namespace WebSiteSettings {

namespace Key {
extern const char* const web_site_url;
extern const char* const user_guide_url;
extern const char* const utm_source;
}

namespace Default {
extern const char* const web_site_url;
extern const char* const user_guide_url;
extern const char* const utm_source;
}

QString WebSiteURL();
QString UserGuideURL();
QString UtmSource();

}
