// Each check runs in a forked child. The child writes one line per message into a pipe as it
// goes ("F text", "N text", "S text", "P stage"), then "D" when its body returned; the parent
// reads them until the pipe closes or the time is up, then collects the child's status.
#include "platform/Isolation.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace platform
{

namespace
{
constexpr char kDoneLine[] = "D";
// An exception ended the body: reported like a crash, with the stage it happened in.
constexpr char kThrownPrefix[] = "X ";
// Lines of the plug-in's own printing quoted in the report, and the longest quoted.
constexpr size_t kQuotedLines = 3;
constexpr size_t kQuotedLength = 200;

void writeAll(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t result = ::write(fd, text.data() + written, text.size() - written);
        if (result < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return;
        }
        written += static_cast<size_t>(result);
    }
}

char kindLetter(MessageKind kind)
{
    switch (kind)
    {
    case MessageKind::Failure:
        return 'F';
    case MessageKind::Note:
        return 'N';
    case MessageKind::Skip:
        return 'S';
    case MessageKind::Stage:
        return 'P';
    }
    return 'N';
}

// One message per line: line breaks inside a text become spaces.
std::string encode(MessageKind kind, const std::string& text)
{
    std::string line(1, kindLetter(kind));
    line += ' ';
    for (char c : text)
    {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

void decodeLine(const std::string& line, IsolatedOutcome& outcome)
{
    if (line == kDoneLine)
    {
        outcome.finished = true;
        return;
    }
    if (line.size() < 2)
    {
        return;
    }
    const std::string text = line.substr(2);
    switch (line[0])
    {
    case 'F':
        outcome.messages.push_back({MessageKind::Failure, text});
        break;
    case 'N':
        outcome.messages.push_back({MessageKind::Note, text});
        break;
    case 'S':
        outcome.messages.push_back({MessageKind::Skip, text});
        break;
    case 'P':
        outcome.lastStage = text;
        break;
    case 'X':
        outcome.abnormalEnd = text;
        break;
    default:
        break;
    }
}

std::string signalText(int signalNumber)
{
    const char* name = strsignal(signalNumber);
    return "crashed with signal " + std::to_string(signalNumber) + " (" +
           (name != nullptr ? name : "unknown") + ")";
}

// Printable text only: terminal colour codes and other control characters go.
std::string printable(const std::string& line)
{
    std::string text;
    for (size_t i = 0; i < line.size() && text.size() < kQuotedLength; ++i)
    {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0x1B && i + 1 < line.size() && line[i + 1] == '[')
        {
            // ESC [ parameters final-letter
            i += 2;
            while (i < line.size() && !(line[i] >= '@' && line[i] <= '~'))
            {
                ++i;
            }
            continue;
        }
        if (c >= 0x20 && c != 0x7F)
        {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Reads back what the child printed into the shared temporary file.
void collectPrinted(int fd, IsolatedOutcome& outcome)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
    {
        return;
    }
    std::string pending;
    char buffer[4096];
    ssize_t got;
    auto takeLine = [&outcome](const std::string& raw)
    {
        const std::string line = printable(raw);
        if (line.empty())
        {
            return;
        }
        ++outcome.printedLines;
        // Rulers (a sanitizer's "=====") say nothing; keep the last line with words in it.
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        {
            outcome.lastPrinted = line;
        }
        if (outcome.firstPrinted.size() < kQuotedLines &&
            std::find(outcome.firstPrinted.begin(), outcome.firstPrinted.end(), line) ==
                outcome.firstPrinted.end())
        {
            outcome.firstPrinted.push_back(line);
        }
    };
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    {
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            takeLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    takeLine(pending);
}

[[noreturn]] void runChild(int fd, const std::function<void(const MessageSink&)>& body)
{
    const MessageSink sink = [fd](MessageKind kind, const std::string& text)
    { writeAll(fd, encode(kind, text)); };
    try
    {
        body(sink);
        writeAll(fd, std::string(kDoneLine) + "\n");
    }
    catch (const std::exception& error)
    {
        writeAll(fd, std::string(kThrownPrefix) + "the plug-in threw an exception (" +
                         error.what() + ")\n");
    }
    catch (...)
    {
        writeAll(fd, std::string(kThrownPrefix) + "the plug-in threw an exception\n");
    }
    // Straight out: no atexit handlers or static destructors of whatever the plug-in left.
    std::fflush(nullptr);
    ::_exit(0);
}
} // namespace

bool isolationInChildProcess() noexcept
{
    return true;
}

IsolatedOutcome runIsolated(const std::function<void(const MessageSink&)>& body,
                            double timeoutSeconds)
{
    IsolatedOutcome outcome;
    int fds[2];
    if (::pipe(fds) != 0)
    {
        outcome.abnormalEnd = std::string("cannot create a pipe: ") + std::strerror(errno);
        return outcome;
    }
    // The plug-in's own printing goes to a temporary file, read back afterwards: it must not
    // mix with our report, nor block the child when nobody reads it.
    std::FILE* printed = std::tmpfile();
    std::fflush(nullptr); // or the child would print our buffered text again
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.abnormalEnd = std::string("cannot start a child process: ") + std::strerror(errno);
        return outcome;
    }
    if (child == 0)
    {
        ::close(fds[0]);
        if (printed != nullptr)
        {
            ::dup2(fileno(printed), STDOUT_FILENO);
            ::dup2(fileno(printed), STDERR_FILENO);
        }
        runChild(fds[1], body);
    }
    ::close(fds[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    std::string pending;
    bool timedOut = false;
    char buffer[4096];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready == 0)
        {
            continue; // the deadline test above ends it
        }
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            break; // every writer has gone
        }
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            decodeLine(pending.substr(0, end), outcome);
            pending.erase(0, end + 1);
        }
    }
    ::close(fds[0]);
    if (timedOut)
    {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (printed != nullptr)
    {
        collectPrinted(fileno(printed), outcome);
        std::fclose(printed);
    }
    if (timedOut)
    {
        outcome.finished = false;
        outcome.abnormalEnd = "did not finish within " +
                              std::to_string(static_cast<long>(timeoutSeconds)) +
                              " seconds and was stopped";
    }
    else if (WIFSIGNALED(status))
    {
        outcome.finished = false;
        outcome.abnormalEnd = signalText(WTERMSIG(status));
    }
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    {
        // A sanitizer that stops at its first report exits this way.
        outcome.finished = false;
        outcome.abnormalEnd = "ended early with exit status " + std::to_string(WEXITSTATUS(status));
    }
    else if (!outcome.finished && outcome.abnormalEnd.empty())
    {
        outcome.abnormalEnd = "ended without finishing (the plug-in called exit)";
    }
    return outcome;
}

} // namespace platform
