/*
 * Turns a stateless table of C function pointers into a recording object that tests can configure.
 * The constructor puts the object in s_current, and the table's lambdas find it there through
 * current(), because a plain function pointer cannot carry an object. Each of those lambdas first
 * adds its call to the list as text, then answers from the object's public fields. The query
 * methods later pick calls out of that text by function name.
 */
#include "SettingsLibrary.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstring>

namespace {

SettingsLibrary* s_current = nullptr;

void NoOp() {}
int NotStarted3(ID_VAR, ID_VAR, ID_VAR, int) { return 0; }
int NotStarted2(ID_VAR, ID_VAR, int) { return 0; }
int NotStarted1(ID_VAR, int) { return 0; }
int NotStartedText3(ID_VAR, STR_VAR, STR_VAR, int) { return 0; }
int NotStartedLock(ID_VAR, STR_VAR, CV_BOOL, int) { return 0; }
int NotStartedText2(ID_VAR, STR_VAR, int) { return 0; }
int NotStartedLogin(STR_VAR, STR_VAR, int) { return 0; }
int SetEventCallback(CV_EVENT_CALLBACK) { return 1; }
int EnableEventsQueue(CV_BOOL) { return 1; }
int GetEvents(int, const char**) { return 0; }

// The JSON bytes live in a temporary that ends with the return statement, so a strdup copy is
// handed out, which the receiver then owns.
char* Owned(const QJsonObject& object)
{
    return strdup(QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
}

} // namespace

SettingsLibrary::SettingsLibrary()
{
    s_current = this;
}

SettingsLibrary::~SettingsLibrary()
{
    s_current = nullptr;
}

SettingsLibrary& SettingsLibrary::current()
{
    if (!s_current)
        ADD_FAILURE() << "no settings library";
    return *s_current;
}

const CorvantiApi& SettingsLibrary::api()
{
    // Entries are matched to the members by position, and several share a signature, so swapping
    // two of those would still compile.
    static const CorvantiApi table = {
        &NoOp,
        &NoOp,
        &NotStarted3,
        &NotStarted2,
        &NotStarted3,
        &NotStarted2,
        &NotStarted3,
        &NotStarted1,
        &NotStarted1,
        &NotStartedText3,
        &NotStartedLock,
        &NotStartedText3,
        &NotStartedText2,
        [](ID_VAR computer, int) {
            current().calls << QStringLiteral("CV_LogoutComputerAsync:") + QString::fromUtf8(computer);
            return 0;
        },
        &NotStartedLogin,
        &NotStartedLogin,
        [](ID_VAR settings, int) {
            current().calls << QStringLiteral("CV_SetProxySettingsAsync:") + QString::fromUtf8(settings);
            return current().acceptsProxySettings ? 7 : 0;
        },
        [](const char** out, int wait) {
            current().calls << QStringLiteral("CV_GetProxySettings");
            current().proxyReadWaits << wait;
            // The call and its wait are already recorded here, so a failed reading counts too; out
            // stays untouched.
            if (!current().proxySettings)
                return 0;
            *out = Owned(*current().proxySettings);
            return 1;
        },
        [](ID_VAR parameters) {
            current().calls << QStringLiteral("CV_SetDefaultConnectParameters:") + QString::fromUtf8(parameters);
            return current().acceptsDefaultParameters ? 1 : 0;
        },
        [](const char** out) {
            current().calls << QStringLiteral("CV_GetDefaultConnectParameters");
            if (!current().defaultParameters)
                return 0;
            *out = Owned(*current().defaultParameters);
            return 1;
        },
        &SetEventCallback,
        &EnableEventsQueue,
        &GetEvents,
    };
    return table;
}

namespace {

QStringList Arguments(const QStringList& calls, const QString& function)
{
    QStringList found;
    // The colon ends the name, so a longer function name with the same beginning does not match.
    // "CV_SetProxySettingsAsync:{}" yields "{}".
    const QString prefix = function + QLatin1Char(':');
    for (const QString& call : calls) {
        if (call.startsWith(prefix))
            found << call.mid(prefix.size());
    }
    return found;
}

} // namespace

QStringList SettingsLibrary::savedProxySettings() const
{
    return Arguments(calls, QStringLiteral("CV_SetProxySettingsAsync"));
}

QStringList SettingsLibrary::savedDefaultParameters() const
{
    return Arguments(calls, QStringLiteral("CV_SetDefaultConnectParameters"));
}

int SettingsLibrary::count(const QString& function) const
{
    int n = 0;
    // Getters are recorded as the bare name and setters with a colon and their JSON, so both forms
    // count as one call.
    for (const QString& call : calls)
        n += call == function || call.startsWith(function + QLatin1Char(':')) ? 1 : 0;
    return n;
}
