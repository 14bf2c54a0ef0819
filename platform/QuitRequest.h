#pragma once
// A long-running program's way to hear that it should quit: an interrupt (Ctrl+C, SIGINT), a
// termination request (SIGTERM), its terminal going away (SIGHUP), or a request of its own from
// any thread. The signal handler does nothing but note the request; the main thread, waiting
// here between its chores, does the quitting.

namespace platform
{
// Requests from signals carry the signal's number; requests of the program's own, any other
// positive code it chooses.
constexpr int kQuitInterrupt = 2;
constexpr int kQuitTerminate = 15;
constexpr int kQuitHangUp = 1;

// [main thread, once] Routes SIGINT, SIGTERM and SIGHUP to quit requests. False when the
// system refuses (no pipe, no handler).
bool catchQuitSignals();

// [any thread, async-signal safe] Asks the waiting thread to quit, with a code it will see.
void requestQuit(int code) noexcept;

// [main thread] Waits up to timeoutMs for a quit request; the code of the first one not yet
// taken, or 0 when none came.
int waitForQuitRequest(int timeoutMs) noexcept;
} // namespace platform
