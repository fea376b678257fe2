// The library's texts: parsed and freed in every case, failures in the system log and the
// application's; and the masking of passwords for the log.

#include "bridge/CVJson.h"
#include "LogLines.h"
#include "logging/SanitizePasswords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The lines that syslog(3) writes while it lives, read from the standard error stream, where
// LOG_PERROR copies them.
class SystemLogCapture
{
public:
    // What is still buffered goes to the real stream before the descriptor is switched. m_saved
    // keeps that stream so that restore() can bring it back. The switch is made at descriptor
    // level because syslog does not write through stderr's buffer.
    SystemLogCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
        openlog("test_GuiBridge", LOG_PERROR, LOG_USER);
    }
    ~SystemLogCapture()
    {
        // closelog keeps the options: take LOG_PERROR back first.
        openlog(nullptr, 0, LOG_USER);
        closelog();
        restore();
        std::fclose(m_file);
    }
    // Ends the capture: lines written after the first call go to the real stream again.
    std::string text()
    {
        restore();
        std::string all;
        // The duplicated descriptor shares its file position with m_file, so the captured writes
        // have left it at the end.
        std::rewind(m_file);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            all.append(buffer, n);
        return all;
    }

private:
    // Called by text() and again by the destructor. The second call returns at once because
    // m_saved is -1 by then.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while the file is still in place, so that buffered output of the captured span
        // lands there.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

}

TEST(OwnedJson, ParsesAndFreesEveryText)
{
    // LeakSanitizer (ASan build) shows a text that is not freed on any of these paths.
    struct Case
    {
        const char* name;
        const char* text;  // null: no text
        bool wantArray;
        bool parsed;
        std::string logLine;
        std::string reason;  // in the application's log
    };
    // Sizes count bytes and positions start at 0. In the text that is not UTF-8, ["Bad and its
    // space fill bytes 0 to 5, so \xFF is at byte 6 of 15. System log lines can quote the input;
    // the application's reasons name just the types or the size.
    const Case cases[] = {
        {"array", "[{\"event\":\"x\"}]\n", true, true, "", ""},
        {"object", "{\"a\":1}\n", false, true, "", ""},
        {"object for an array", "{\"a\":1}", true, false,
         "op: invalid json type. Expected QJsonArray, got QJsonObject. Input is: {\"a\":1}",
         "error op: the library's text is not read: a QJsonObject where a QJsonArray was expected"},
        {"array for an object", "[1]", false, false,
         "op: invalid json type. Expected QJsonObject, got QJsonArray. Input is: [1]",
         "error op: the library's text is not read: a QJsonArray where a QJsonObject was expected"},
        {"not JSON", "{\"a\":", true, false, "Failed to parse JSON: {\"a\":",
         "error op: the library's text of 5 bytes is not read: "},
        {"a bare number", "5", false, false, "Failed to parse JSON: 5", "error op: the library's text of 1 bytes is not read: "},
        {"not UTF-8", "[\"Bad \xFF\xFE name\"]", true, false, "Failed to parse JSON: ",
         "error op: the library's text of 15 bytes is not read: invalid UTF8 string at byte 6"},
        {"no text", nullptr, true, false, "op: trying parse NULL as json.", "error op: the library gave no text"},
        // A password cannot be masked in text that does not parse: the input is withheld.
        {"broken proxy settings", "{\"proxy_auth\":{\"proxy_passwd\":\"hunter2\"", false, false,
         "Failed to parse JSON: (withheld: it may hold a password)", "error op: the library's text of 39 bytes is not read: "},
        {"proxy settings for an array", "{\"proxy_passwd\":\"hunter2\"}", true, false,
         "op: invalid json type. Expected QJsonArray, got QJsonObject. Input is: (withheld: it may hold a password)",
         "error op: the library's text is not read: a QJsonObject where a QJsonArray was expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both captures are made anew for each case, so that a line from one case cannot satisfy
        // or spoil the next.
        SystemLogCapture systemLog;
        LogLines appLog;
        // fromOwnedJson frees what it is given, so it needs a heap copy; a literal must not be
        // freed. A null pointer stands for a library that gave no text.
        char* owned = c.text ? strdup(c.text) : nullptr;
        const bool parsed = c.wantArray ? fromOwnedJson<QJsonArray>(owned, "op").has_value()
                                        : fromOwnedJson<QJsonObject>(owned, "op").has_value();
        EXPECT_EQ(parsed, c.parsed);
        const std::string logged = systemLog.text();
        // No expected line means that the log must be empty. A search for an empty string would
        // succeed on any text and prove nothing.
        if (c.logLine.empty())
            EXPECT_EQ(logged, "");
        else
            EXPECT_NE(logged.find(c.logLine), std::string::npos) << logged;
        if (c.reason.empty())
            EXPECT_EQ(appLog.text(), "");
        else
            EXPECT_NE(appLog.text().find(c.reason), std::string::npos) << appLog.text();
    }
}

TEST(OwnedJson, CompactTextEndsWithANul)
{
    // The keys are given as b, a and come out as a, b, because QJsonObject sorts them.
    const QByteArray text = cvJson(QJsonObject{{"b", 1}, {"a", QJsonArray{true}}});
    EXPECT_STREQ(text.constData(), R"({"a":[true],"b":1})");
    EXPECT_EQ(cvJson(QJsonObject()), QByteArray("{}"));
}

TEST(SanitizePasswords, MasksAtEveryDepthAndLeavesTheInput)
{
    // The name of a member decides, not its value: the list element "password" stays, and so does
    // the member passwd, whose name is not among the masked ones.
    const QJsonObject input = QJsonDocument::fromJson(R"({"password":"p","x":{"proxy_passwd":"q","keep":"k"},
        "list":[{"symmetric_key":"s"},"password",3],"passwd":"not ours"})").object();
    const QJsonObject copy = input;
    const QJsonValue masked = sanitizePasswords(input);
    EXPECT_EQ(masked.toObject(), QJsonDocument::fromJson(R"({"password":"*****","x":{"proxy_passwd":"*****","keep":"k"},
        "list":[{"symmetric_key":"*****"},"password",3],"passwd":"not ours"})").object());
    // The mask goes into a new value. The event itself must keep its passwords for whoever handles
    // it.
    EXPECT_EQ(input, copy);

    const QJsonValue clean(QJsonObject{{"user", "u"}, {"list", QJsonArray{1, "password"}}});
    EXPECT_EQ(sanitizePasswords(clean), clean);
    EXPECT_EQ(sanitizePasswords(QJsonValue("password")), QJsonValue("password"));
}

TEST(SanitizePasswords, LogTextIsCompactAndMasked)
{
    // Compact means no spaces and no line break, so an event takes one line of the log.
    EXPECT_EQ(maskedLogText(QJsonObject{{"event", "e"}, {"password", "p"}}), R"({"event":"e","password":"*****"})");
}
