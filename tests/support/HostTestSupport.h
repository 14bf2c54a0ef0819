// Running vantrel-render as a child process (started with an argument vector, no shell) and
// the scratch folders the tests write into.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hosttest
{

struct RunResult
{
    int status = -1; // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs vantrel-render with these arguments; `extraEnvironment` entries ("NAME=value") are
// added to ours. Standard output and error are caught in files inside `scratch`.
inline RunResult runRender(const std::vector<std::string>& arguments,
                           const std::filesystem::path& scratch,
                           const std::vector<std::string>& extraEnvironment = {})
{
    const std::filesystem::path outPath = scratch / "stdout.txt";
    const std::filesystem::path errPath = scratch / "stderr.txt";
    std::vector<std::string> argumentStore{VANTREL_RENDER_PATH};
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStore)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environmentStore = extraEnvironment;
    // A plug-in that keeps settings keeps them in the scratch folder, not the user's (the
    // first entry of a name wins, so the caller's own choice stands).
    environmentStore.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        environmentStore.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environmentStore)
    {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    RunResult result;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    // A run that never ends fails the test with a message instead of holding it until CTest
    // gives up: the program is stopped after ten minutes, far beyond any run of a test.
    constexpr int kRunLimitSeconds = 600;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
    int waitStatus = 0;
    for (;;)
    {
        const pid_t ended = waitpid(child, &waitStatus, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
        {
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
        {
            kill(child, SIGKILL);
            waitpid(child, &waitStatus, 0);
            std::string command;
            for (const std::string& argument : arguments)
            {
                command += " " + argument;
            }
            ADD_FAILURE() << "vantrel-render" << command << " did not end within "
                          << kRunLimitSeconds << " s; stopped";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(waitStatus))
    {
        result.status = WEXITSTATUS(waitStatus);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

// A fresh folder per test, removed afterwards.
class ScratchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        mScratch =
            std::filesystem::temp_directory_path() /
            ("vantrel-host-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(mScratch);
    }
    void TearDown() override { std::filesystem::remove_all(mScratch); }

    // Names of the files in the scratch folder, sorted.
    std::vector<std::string> scratchFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mScratch))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path mScratch;
};

} // namespace hosttest
