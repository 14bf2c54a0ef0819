#include "x11/VirtualDisplay.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace x11_test
{
namespace
{
bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

std::string findXvfb()
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    {
        const std::string path = std::string(folder) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0)
        {
            return path;
        }
    }
    return {};
}

class Server
{
  public:
    ~Server()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }

    std::string start(std::string& whyNot)
    {
        if (!mName.empty())
        {
            return mName;
        }
        const std::string xvfb = findXvfb();
        if (xvfb.empty())
        {
            whyNot = "Xvfb is not installed (tools/install-deps.sh --test installs it)";
            return {};
        }
        // Numbers well above the usual ones, spread by process so parallel binaries differ.
        const int first = 100 + static_cast<int>(getpid() % 400);
        for (int n = first; n < first + 40; ++n)
        {
            const std::string number = std::to_string(n);
            if (exists("/tmp/.X" + number + "-lock") || exists("/tmp/.X11-unix/X" + number))
            {
                continue;
            }
            const std::string display = ":" + number;
            // -noreset: otherwise the server restarts, refusing connections for a moment,
            // whenever its last client leaves (between two tests). The screen holds the panel
            // at 200 % (2144 x 912) whole, as a window must be on screen to be read back.
            std::vector<std::string> args{xvfb,           display,    "-screen",   "0",
                                          "2400x1200x24", "-noreset", "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (std::string& a : args)
            {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, xvfb.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            {
                continue;
            }
            // Ready when its socket appears; a server that ends lost the race for the number.
            for (int wait = 0; wait < 100; ++wait)
            {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                {
                    pid = 0;
                    break;
                }
                if (exists("/tmp/.X11-unix/X" + number))
                {
                    mPid = pid;
                    mName = display;
                    setenv("DISPLAY", display.c_str(), 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return mName;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                int status = 0;
                waitpid(pid, &status, 0);
            }
        }
        whyNot = "no Xvfb server could be started";
        return {};
    }

  private:
    pid_t mPid = 0;
    std::string mName;
};
} // namespace

std::string StartVirtualDisplay(std::string& whyNot)
{
    static Server server;
    return server.start(whyNot);
}
} // namespace x11_test
