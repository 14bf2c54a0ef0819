/*
 * Starts a private JACK server with the dummy backend for tests and runs JACK command-line tools
 * against it. ChildProcess spawns a program by full path with the caller's environment overrides,
 * stdin from /dev/null and stdout and stderr sent to files under a prefix, and kills and reaps it
 * on destruction unless poll has already reaped it. DummyJackServer claims one of a few shared
 * server names through a lock file, starts jackd under that name and polls jack_lsp until the
 * dummy playback port appears. runTool, ports and waitForPorts then run tools with an environment
 * that points them at that server and forbids them from starting one of their own.
 */
#include "jack/JackTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

// The process environment, copied into each child before the overrides are applied.
extern char** environ;

namespace jack_test
{
namespace
{
// Reads the file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stopped child matches neither branch, so ExitStatus keeps its default values.
ExitStatus statusFrom(int raw)
{
    ExitStatus status;
    if (WIFEXITED(raw))
    {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    }
    else if (WIFSIGNALED(raw))
    {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

// Splits on '\n'; a trailing newline adds no empty last entry, so "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        out.push_back(line);
    }
    return out;
}
} // namespace

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the XXXXXX in place, so the string is passed as writable data. On failure
    // mPath stays empty, the destructor removes nothing, and DummyJackServer reports "no scratch
    // folder".
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-jack-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
    {
        mPath = pattern;
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!mPath.empty())
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(mPath, ignored);
    }
}

std::string ExitStatus::describe() const
{
    if (exited)
    {
        return "exit status " + std::to_string(code);
    }
    return signal != 0 ? "ended by signal " + std::to_string(signal) : "still running";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment,
                           const std::string& outputPrefix)
    : mOutPath(outputPrefix + ".out"), mErrPath(outputPrefix + ".err")
{
    // The parent's entries whose key is overridden are dropped, then every override is appended,
    // so each key appears once; a parent JACK_DEFAULT_SERVER=x with an override of y leaves only
    // y.
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        if (environment.count(key) == 0)
        {
            envText.push_back(text);
        }
    }
    for (const auto& [key, value] : environment)
    {
        envText.push_back(key + "=" + value);
    }
    // envp and argp point into envText and args, which must stay alive until posix_spawn returns.
    // argv is copied because its strings are const.
    std::vector<char*> envp;
    for (std::string& text : envText)
    {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& text : args)
    {
        argp.push_back(text.data());
    }
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, mOutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts with the default signal handling, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The sigdefault and sigmask attributes only take effect when these flags are set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argp[0] must be a full path, as findProgram supplies.
    // On failure mPid is left unchanged.
    if (posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data()) == 0)
    {
        mPid = pid;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    // SIGKILL followed by a blocking waitpid reaps the child, so no zombie outlives the object.
    // This is skipped once poll has reaped it and set mPid to -1.
    if (mPid > 0)
    {
        kill(mPid, SIGKILL);
        int raw = 0;
        waitpid(mPid, &raw, 0);
    }
}

// waitpid uses WNOHANG, so this never blocks. After reaping, mPid becomes -1 and later calls
// return the cached status without calling waitpid on a pid that may have been reused.
std::optional<ExitStatus> ChildProcess::poll()
{
    if (mPid > 0)
    {
        int raw = 0;
        if (waitpid(mPid, &raw, WNOHANG) == mPid)
        {
            mStatus = statusFrom(raw);
            mPid = -1;
        }
    }
    return mStatus;
}

std::optional<ExitStatus> ChildProcess::waitUntil(Clock::time_point deadline)
{
    // Checks every 5 ms and returns an empty optional if the child is still running at the
    // deadline.
    while (!poll().has_value() && mPid > 0 && Clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return poll();
}

void ChildProcess::sendSignal(int signal)
{
    if (mPid > 0)
    {
        kill(mPid, signal);
    }
}

std::string ChildProcess::standardOutput() const
{
    return readFile(mOutPath);
}

std::string ChildProcess::standardError() const
{
    return readFile(mErrPath);
}

// Only these three folders are searched; an empty result means the program was not found.
std::string findProgram(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    {
        const std::string path = std::string(folder) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
        {
            return path;
        }
    }
    return {};
}

DummyJackServer::DummyJackServer(const ScratchFolder& scratch) : mScratch(scratch)
{
    const std::string jackd = findProgram("jackd");
    if (jackd.empty() || findProgram("jack_lsp").empty())
    {
        mProblem = "jackd or jack_lsp is not installed (tools/install-deps.sh --test installs "
                   "jackd2)";
        return;
    }
    if (scratch.path().empty())
    {
        mProblem = "no scratch folder";
        return;
    }
    // JACK keeps a machine-wide table of a few servers, and a server stopped while a client is
    // connected (as one test does on purpose) may leave its entry behind; only a server of the
    // same name takes such an entry back. So the tests share a small set of names, each held
    // by one test binary at a time through a lock file (the system drops the lock of a process
    // that ends, however it ends).
    for (int slot = 0; slot < kNames && mProblem.empty(); ++slot)
    {
        const std::string name = "vantrel-test-" + std::to_string(slot);
        const std::string lockPath =
            (std::filesystem::temp_directory_path() / (name + ".lock")).string();
        // O_CLOEXEC keeps jackd and the tools from inheriting the lock, so the name is released
        // when this test binary ends rather than when its children do.
        const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0)
        {
            continue;
        }
        // LOCK_NB makes a name held by another binary be skipped at once instead of waited for.
        if (flock(lock, LOCK_EX | LOCK_NB) != 0)
        {
            close(lock);
            continue;
        }
        mNameLock = lock;
        mName = name;
        // If start sets mProblem (spawn failure or timeout), the loop stops. If jackd simply
        // exits, for example because its name is taken, mProblem stays empty and the next name is
        // tried.
        if (start(jackd))
        {
            return;
        }
        close(mNameLock);
        mNameLock = -1;
    }
    if (mProblem.empty())
    {
        // When jackd was spawned, its stderr from the last attempt is appended to explain the
        // failure.
        mProblem = "no dummy JACK server could be started under any of the tests' " +
                   std::to_string(kNames) + " names" +
                   (mServer ? ": " + mServer->standardError() : std::string(" (all in use)"));
    }
}

bool DummyJackServer::start(const std::string& jackd)
{
    // Real-time scheduling is off, and the dummy driver runs at kSampleRate with kPeriod frames.
    // The server's output goes to jackd-<name>.out and .err in the scratch folder.
    mServer = std::make_unique<ChildProcess>(
        std::vector<std::string>{jackd, "--no-realtime", "-n", mName, "-d", "dummy", "-r",
                                 std::to_string(kSampleRate), "-p", std::to_string(kPeriod)},
        std::map<std::string, std::string>{}, mScratch.path() + "/jackd-" + mName);
    if (!mServer->started())
    {
        mProblem = "jackd could not be started";
        return false;
    }
    // Ready when a client can list its ports; a server that ends found its name taken.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline)
    {
        // A status here means jackd has already ended.
        if (mServer->poll())
        {
            return false;
        }
        std::string output;
        // jack_lsp runs with clientEnvironment, so it can only see this named server.
        auto listed = runTool({findProgram("jack_lsp")}, output, std::chrono::seconds(5));
        if (listed && listed->success() && output.find("system:playback_1") != std::string::npos)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    mProblem = "the dummy JACK server did not answer within 10 s: " + mServer->standardError();
    return false;
}

DummyJackServer::~DummyJackServer()
{
    // SIGTERM gets up to 5 s. If jackd is still running, reset kills it through ChildProcess's
    // destructor. The lock is closed only afterwards, so the next holder of the name never meets a
    // live server.
    if (mServer && !mServer->poll().has_value())
    {
        mServer->sendSignal(SIGTERM);
        mServer->waitUntil(Clock::now() + std::chrono::seconds(5));
    }
    mServer.reset();
    if (mNameLock >= 0)
    {
        close(mNameLock);
    }
}

std::map<std::string, std::string> DummyJackServer::clientEnvironment() const
{
    return {{"JACK_DEFAULT_SERVER", mName}, {"JACK_NO_START_SERVER", "1"}};
}

std::optional<ExitStatus> DummyJackServer::runTool(const std::vector<std::string>& argv,
                                                   std::string& output, Clock::duration timeout)
{
    // ++mToolRuns gives every run its own output files (tool1, tool2, ...). Output is read even
    // after a timeout, and in that case the returned optional is empty and the tool is killed on
    // destruction.
    ChildProcess tool(argv, clientEnvironment(),
                      mScratch.path() + "/tool" + std::to_string(++mToolRuns));
    auto status = tool.waitUntil(Clock::now() + timeout);
    output = tool.standardOutput();
    return status;
}

std::vector<std::string> DummyJackServer::ports(bool connections)
{
    // With -c, jack_lsp also lists connections, so the returned lines are no longer port names
    // alone.
    std::vector<std::string> argv{findProgram("jack_lsp")};
    if (connections)
    {
        argv.push_back("-c");
    }
    std::string output;
    runTool(argv, output);
    return lines(output);
}

bool DummyJackServer::waitForPorts(const std::vector<std::string>& names, Clock::duration timeout,
                                   std::string& missing)
{
    const auto deadline = Clock::now() + timeout;
    // The do-while checks at least once, even with a zero timeout. missing holds the
    // comma-separated names absent on the last check.
    do
    {
        const std::vector<std::string> present = ports();
        missing.clear();
        for (const std::string& name : names)
        {
            bool found = false;
            for (const std::string& port : present)
            {
                found = found || port == name;
            }
            if (!found)
            {
                missing += (missing.empty() ? "" : ", ") + name;
            }
        }
        if (missing.empty())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}
} // namespace jack_test
