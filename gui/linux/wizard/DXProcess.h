#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// Runs of programs outside the process, without a shell: the argument vector goes to the program
// as it is.
struct DXProcessRun
{
    bool started = false;
    int startError = 0;     // errno when the program could not be started
    pid_t pid = -1;
    bool waitFailed = false;
    int waitError = 0;      // errno when waiting for it failed
    int waitStatus = 0;     // the raw wait status
    QByteArray kept;        // the first bytes of its standard output and error
};

// Starts argv[0] (a path) with its standard output and error on one pipe, reads the pipe while it
// runs so that it never blocks on a full pipe, keeps only the first keepBytes, and returns once it
// has ended and what it left in the pipe is read (a process it left behind may keep the pipe open).
// Standard input is the null device.
DXProcessRun DXRunDrained(const QStringList& argv, qsizetype keepBytes);

// Starts argv[0] with standard output written to the open file outputFd, standard input and
// error on the null device, and waits for it.
DXProcessRun DXRunToFile(const QStringList& argv, int outputFd);

// The result code of a run: the errno when the wait failed; else 14 for a stopped program,
// minus the signal number for a signalled one, and the exit status otherwise.
int DXResultCode(bool waitFailed, int waitError, int waitStatus);
inline int DXResultCode(const DXProcessRun& run)
{
    return DXResultCode(run.waitFailed, run.waitError, run.waitStatus);
}

// A normal exit with status 0; the core-dump flag does not matter.
bool DXExitedWithZero(int waitStatus);
