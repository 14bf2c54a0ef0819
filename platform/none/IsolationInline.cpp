// Systems without fork run each check in the validator's own process: a crash ends the whole
// run, but every check still reports what it found.
#include "platform/Isolation.h"

#include <exception>

namespace platform
{

bool isolationInChildProcess() noexcept
{
    return false;
}

IsolatedOutcome runIsolated(const std::function<void(const MessageSink&)>& body, double)
{
    IsolatedOutcome outcome;
    const MessageSink sink = [&outcome](MessageKind kind, const std::string& text)
    {
        if (kind == MessageKind::Stage)
        {
            outcome.lastStage = text;
        }
        else
        {
            outcome.messages.push_back({kind, text});
        }
    };
    try
    {
        body(sink);
        outcome.finished = true;
    }
    catch (const std::exception& error)
    {
        outcome.abnormalEnd = std::string("the plug-in threw an exception (") + error.what() + ")";
    }
    catch (...)
    {
        outcome.abnormalEnd = "the plug-in threw an exception";
    }
    return outcome;
}

} // namespace platform
