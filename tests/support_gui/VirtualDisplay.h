#pragma once

#include <QProcess>

// A virtual X server (Xvfb) of the test's own. The server picks a free display number and writes
// it only once it takes connections (-displayfd), so waiting for that line cannot miss its
// readiness; a loaded machine makes it come late, and the wait lasts as long as the server runs.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    static bool Available();
    // The display's number; -1 when the server ended without one.
    int Number() const { return m_number; }
    // The display goes away; false when the server did not end.
    bool End();

private:
    QProcess m_server;
    int m_number = -1;
};
