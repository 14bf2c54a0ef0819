// Checks the Windows HTTP client (WinINet) against a hostile server on 127.0.0.1 (run under
// wine by tools/wine-http-check.sh, which starts the server): only a whole answer is complete,
// and however the server stalls, the whole exchange ends within its time budget. Exit code 0
// when every check holds; each failure is printed.
//   win32-http-check PORT SILENT_PORT

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HttpClient.h"

namespace
{
int gFailures = 0;

void check(bool condition, const std::string& what)
{
    if (!condition)
    {
        ++gFailures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// The budget of each exchange, and how far past it the caller may be let go (thread start,
// closing the handles, a loaded machine). A server that could hold the caller would take many
// times the budget.
constexpr int kBudgetMs = 2000;
constexpr int kSlackMs = 1000;

struct Case
{
    const char* object; // the server's behaviour, by path
    bool answered;
    int status;
    bool complete;
    const char* body; // when complete
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: win32-http-check PORT SILENT_PORT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int silentPort = std::atoi(argv[2]);
    const Case cases[] = {
        {"complete", true, 200, true, "1300"},
        {"closed", true, 200, true, "1300"},
        {"chunked", true, 200, true, "1300"},
        {"error", true, 500, true, "1300"},
        {"short", true, 200, false, nullptr},
        {"short-held", true, 200, false, nullptr},
        {"drip", true, 200, false, nullptr},
        {"endless-chunked", true, 200, false, nullptr},
        {"endless-chunked-slow", true, 200, false, nullptr},
        {"chunked-held", true, 200, false, nullptr},
        {"silent", false, 0, false, nullptr},
        {"listener-never-accepts", false, 0, false, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string name = c.object;
        platform::HttpGetRequest request;
        request.host = "127.0.0.1";
        request.port = name == "listener-never-accepts" ? silentPort : port;
        request.object = name;
        request.userAgent = "Vantrel";
        request.accept = "*/*";
        request.connectTimeoutMs = 1000;
        request.totalTimeoutMs = kBudgetMs;
        const ULONGLONG start = GetTickCount64();
        const platform::HttpGetResult result = platform::HttpGet(request);
        const ULONGLONG took = GetTickCount64() - start;
        std::printf("%-24s answered %d status %d complete %d body %zu bytes, %llu ms\n", c.object,
                    result.answered ? 1 : 0, result.status, result.complete ? 1 : 0,
                    result.body.size(), took);
        std::fflush(stdout); // each line as it comes, in a log cut short too
        check(took <= static_cast<ULONGLONG>(kBudgetMs + kSlackMs),
              name + ": ends within the budget");
        if (c.answered)
        {
            // A reply whose head came is answered; when it came late it may not be.
            check(!result.answered || result.status == c.status, name + ": the status");
        }
        else
        {
            check(!result.answered, name + ": not answered");
        }
        check(result.complete == c.complete, name + (c.complete ? ": complete" : ": not complete"));
        if (c.complete && result.complete)
        {
            check(result.body == c.body, name + ": the body");
        }
    }
    if (gFailures == 0)
    {
        std::printf("all HTTP checks passed\n");
    }
    return gFailures == 0 ? 0 : 1;
}
