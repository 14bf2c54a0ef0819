// Runs one check's body away from the validator itself, so that a plug-in that crashes, hangs
// or corrupts memory takes down only that check, and the report names the signal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform
{

// What a check says while it runs.
enum class MessageKind
{
    Failure,
    Note,
    Skip,
    // Where the check is now; the last one locates a crash.
    Stage
};

struct Message
{
    MessageKind kind;
    std::string text;
};

using MessageSink = std::function<void(MessageKind, const std::string&)>;

struct IsolatedOutcome
{
    std::vector<Message> messages; // in order, stages left out
    std::string lastStage;
    bool finished = false; // the body returned normally
    // Why it did not: a signal's name, an exit status, a time-out or a thrown exception.
    std::string abnormalEnd;
    // What the plug-in printed on its standard output and error (kept apart from our report):
    // how many lines, the first few different ones and the last one.
    size_t printedLines = 0;
    std::vector<std::string> firstPrinted;
    std::string lastPrinted;
};

// True when bodies run in a child process of their own (fork on this system).
bool isolationInChildProcess() noexcept;

// [main thread] Runs `body` in a child process when the system offers one (otherwise here),
// waiting at most `timeoutSeconds` before stopping it.
IsolatedOutcome runIsolated(const std::function<void(const MessageSink&)>& body,
                            double timeoutSeconds);

} // namespace platform
