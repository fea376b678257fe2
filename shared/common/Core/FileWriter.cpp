/*
 * Formats each message into a buffer on the stack and appends it to the open file. Messages take
 * the shared lock and rely on the stream's own locking to keep lines whole, while replacing or
 * closing m_file needs the exclusive lock. The byte count starts from the size found at opening
 * and grows with the lines written, so a derived class can use it to decide when to change files.
 */
#include "Core/FileWriter.h"

#include "Core/PrivateLogFiles.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace corvanti { namespace Core { namespace Logging {

namespace {

// Each result is three characters wide, so the columns after it stay aligned.
const char* LevelWord(int level)
{
    switch (level) {
    case 1: return "ERR";
    case 2: return "WAR";
    case 3:
    case 4:
    case 5: return "   ";
    default: return "???";
    }
}

// A writer without its file drops every line; without this the log would just stay empty. A
// writer that lost its file never opens another, so this is said once.
void SayNotOpened(const boost::filesystem::path& path, const std::string& problem)
{
    std::fprintf(stderr, "log: %s not written: %s\n", path.c_str(), problem.c_str());
}

}

FileWriter::FileWriter() = default;

FileWriter::~FileWriter()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    CloseFile();
}

bool FileWriter::IsOpen() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_file != nullptr;
}

int FileWriter::FormatLine(char* buffer, int level, const char* threadName, uint8_t iteration,
                           const char* name, const char* format, va_list args)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char timestamp[64];
    snprintf(timestamp, sizeof(timestamp), "%04d%02d%02d.%02d%02d%02d.%03ld", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<long>(now.tv_usec / 1000));

    // Header and message share kMaxLineLength - 1 characters; the line end always follows.
    const int room = kMaxLineLength - 1;
    int header;
    if (iteration != 0)
        header = snprintf(buffer, room + 1, "%s %s %38s %.2hhX %-50s ", timestamp, LevelWord(level),
                          threadName, iteration, name);
    else
        header = snprintf(buffer, room + 1, "%s %s %38s -- %-50s ", timestamp, LevelWord(level),
                          threadName, name);
    // snprintf returns the length it wanted, which may exceed the room, or a negative value on
    // error. Without the clamp the message could start outside the buffer. When both names fit
    // their columns the header takes 117 characters, which leaves 16264 of the 16381 for the
    // message.
    header = std::min(std::max(header, 0), room);
    int message = vsnprintf(buffer + header, room + 1 - header, format, args);
    message = std::min(std::max(message, 0), room - header);
    int length = header + message;
    // The line end replaces the terminator, which moves one place on. The longest line is thus
    // 16382 characters with its terminator at index 16382, inside the size the caller must
    // provide.
    buffer[length++] = '\n';
    buffer[length] = 0;
    return length;
}

void FileWriter::VLog(int level, const char* name, const char* format, va_list args)
{
    const char* threadName = Tools::GetThreadName();
    const uint8_t iteration = WorkLoop::GetCurrentWorkLoopIteration();
    {
        // Spares the formatting when there is no file. The lock is let go while the line is
        // formatted, so the file may be closed or replaced meanwhile and m_file has to be tested
        // again before writing.
        std::shared_lock<std::shared_mutex> lock(m_lock);
        if (!m_file)
            return;
    }
    char buffer[kMaxLineLength + 2];
    const int length = FormatLine(buffer, level, threadName, iteration, name ? name : "", format, args);

    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (!m_file)
        return;
    // A line written only in part is not counted. The flush hands each line to the system at once,
    // so it is not lost in the stream's buffer if the process dies.
    if (fwrite(buffer, 1, length, m_file) == static_cast<size_t>(length))
        m_byteCount += length;
    fflush(m_file);
}

void FileWriter::OpenFileAndGetItsSize(const boost::filesystem::path& path)
{
    CloseFile();
    // Reset before the open, so that a failed open leaves a count of 0 along with no file.
    m_byteCount = 0;
    // Made for the user alone whatever the umask: the log names the account and its machines.
    std::string problem;
    const int descriptor = OpenLiveLogFile(path.string(), O_RDWR | O_APPEND, problem);
    if (descriptor < 0) {
        SayNotOpened(path, problem);
        return;
    }
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand.
    m_file = fdopen(descriptor, "a+");
    if (!m_file) {
        SayNotOpened(path, std::strerror(errno));
        ::close(descriptor);
        return;
    }
    struct stat info;
    if (fstat(fileno(m_file), &info) == 0)
        m_byteCount = info.st_size;
}

void FileWriter::CloseFile()
{
    if (m_file) {
        fclose(m_file);
        // The null pointer is what makes a second close harmless and later messages drop.
        m_file = nullptr;
    }
}

} } }
