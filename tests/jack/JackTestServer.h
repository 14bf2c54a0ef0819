#pragma once
// A private JACK server for the standalone program's tests, and the programs around it:
// the dummy backend needs no sound hardware, the server's name is the test's own (so nothing
// else is touched), and every wait has a deadline that fails with a message instead of
// hanging.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jack_test
{
using Clock = std::chrono::steady_clock;

// A scratch folder, removed with everything in it at the end.
class ScratchFolder
{
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

// How a child ended.
struct ExitStatus
{
    bool exited = false; // by exit(), with `code`; otherwise by the signal `signal`
    int code = -1;
    int signal = 0;
    bool success() const { return exited && code == 0; }
    std::string describe() const;
};

// A child program started with an argument vector (never through a shell), standard output and
// error going to files of the scratch folder. A child still running at destruction is killed.
class ChildProcess
{
  public:
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment,
                 const std::string& outputPrefix);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return mPid > 0 || mStatus.has_value(); }
    // Its status if it has ended by the deadline; nothing otherwise (it keeps running).
    std::optional<ExitStatus> waitUntil(Clock::time_point deadline);
    std::optional<ExitStatus> poll();
    void sendSignal(int signal);
    std::string standardOutput() const;
    std::string standardError() const;

  private:
    int mPid = -1;
    std::optional<ExitStatus> mStatus;
    std::string mOutPath;
    std::string mErrPath;
};

// A dummy JACK server at 48 kHz with 512-frame periods, under a name of its own.
class DummyJackServer
{
  public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kPeriod = 512;

    explicit DummyJackServer(const ScratchFolder& scratch);
    ~DummyJackServer();
    DummyJackServer(const DummyJackServer&) = delete;
    DummyJackServer& operator=(const DummyJackServer&) = delete;

    // Empty when the server runs; otherwise why not.
    const std::string& problem() const { return mProblem; }
    const std::string& name() const { return mName; }
    // What a client of this server needs in its environment (and never to start one).
    std::map<std::string, std::string> clientEnvironment() const;
    // Runs a JACK tool (jack_lsp, jack_connect) to its end within the deadline; its output.
    // Fails the test when it does not end in time.
    std::optional<ExitStatus> runTool(const std::vector<std::string>& argv, std::string& output,
                                      Clock::duration timeout = std::chrono::seconds(5));
    // The server's ports, and with `connections` each followed by its connections (indented).
    std::vector<std::string> ports(bool connections = false);
    // Waits for every port to exist; false (with the missing ones in `missing`) at the deadline.
    bool waitForPorts(const std::vector<std::string>& names, Clock::duration timeout,
                      std::string& missing);

  private:
    // How many names the tests' servers take turns with (JACK's table holds eight servers).
    static constexpr int kNames = 4;
    // Starts jackd under mName; false when it ends at once (the name is taken) or fails.
    bool start(const std::string& jackd);

    const ScratchFolder& mScratch;
    std::string mName;
    std::string mProblem;
    std::unique_ptr<ChildProcess> mServer;
    int mToolRuns = 0;
    int mNameLock = -1; // the lock file's descriptor while this server holds its name
};

// The full path of a program of the JACK tools, or empty when it is not installed.
std::string findProgram(const std::string& name);
} // namespace jack_test
