#pragma once

#include <QString>

// Every text the application shows, looked up by key in the string tables of the resource
// folder ("<language>.lproj/<Table>.json", one JSON object of key -> text): the current
// language first, then the development language, then the key itself. Main thread only.
class Localizer
{
public:
    Localizer() = delete;

    static QString localizedStringForKey(const QString& key, const QString& table);
    static QString localizedStringForKey(const QString& key);
    static QString nonlocalizedStringForKey(const QString& key, const QString& table);
    static QString nonLocalizedStringForKey(const QString& key);

    // Where the tables are and which language is current; tests point these elsewhere.
    static void setResourceFolder(const QString& folder);
    static void setCurrentLanguage(const QString& language);
};
