// Drives the Windows plug-in's editor as a user would, through the real Windows API (run under
// wine by tools/wine-editor-check.sh). The DLL is loaded through the VST 2.4 interface as a
// host loads it and its editor opened in a window of ours; mouse messages go to the panel's
// window, and a second thread works the pop-up menu and answers the message boxes the way a
// user's keys and clicks would.
//
//   win32-editor-check input PLUGIN.dll
//       a drag up on the Cutoff knob and a click on the FM Mod switch reach the parameters,
//       and the host hears of the edit (begin, automate, end).
//   win32-editor-check update PLUGIN.dll PORT REFUSED_PORT
//       "Check Online for Update" from the options menu, against a server on 127.0.0.1:PORT
//       that answers 1203, 1202 and 1203, and against REFUSED_PORT where nothing listens. The
//       first new version is declined, the second accepted: the web address the plug-in then
//       asks the shell to open reaches this program again, registered as the handler of http
//       addresses (in wine's private prefix), and is recorded:
//   win32-editor-check opened RECORD_FILE ADDRESS
//   win32-editor-check close PLUGIN.dll
//       effEditClose from a second thread while the options menu is up: the close returns at
//       once, ending the menu, and the editor's thread leaves it.
//
// Exit code 0 when every check holds; each failure is printed.

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/PluginHost.h"
#include "platform/EditorParent.h"

namespace
{
using vantrel::host::PluginHost;

constexpr int kSwitchParam = 11; // "FM Mod" at 161, 234 (10 x 20)
constexpr int kKnobParam = 17;   // "Cutoff" at 192, 48 (40 x 40, gearing 4)
// The options menu's button on the panel (304, 377 to 352, 397).
constexpr int kOptionsX = 328;
constexpr int kOptionsY = 387;
// How long the helper thread waits for a menu or a box to appear. The update check may take
// up to its own limit of 8 s per request before its box shows.
constexpr DWORD kAppearMs = 15000;

int gFailures = 0;

void check(bool condition, const std::string& what)
{
    if (!condition)
    {
        ++gFailures;
        std::printf("FAILED: %s\n", what.c_str());
        std::fflush(stdout);
    }
}

std::string toUtf8(const std::wstring& text)
{
    if (text.empty())
    {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::string windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return toUtf8(text);
}

std::string className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return toUtf8(name);
}

// The plug-in loaded as a host loads it, its editor open in a window of ours.
class Session
{
  public:
    bool open(const std::string& plugin)
    {
        // The real pointer away from the panel and its menus, so that the window system's own
        // mouse messages (a window appearing under the pointer) neither move a drag's origin
        // nor select a menu item.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        if (!mHost.load(plugin))
        {
            check(false, "loads " + plugin + ": " + mHost.error());
            return false;
        }
        mHost.setProcessing(44100.0, 512);
        mHost.resume();
        std::string whyNot;
        mParent = platform::EditorParent::create(whyNot);
        if (!mParent)
        {
            check(false, "a window for the editor: " + whyNot);
            return false;
        }
        ERect* rect = nullptr;
        check(mHost.dispatch(effEditGetRect, 0, 0, &rect) == 1 && rect != nullptr &&
                  rect->right - rect->left == 1072 && rect->bottom - rect->top == 456,
              "the editor is 1072 x 456");
        check(mHost.dispatch(effEditOpen, 0, 0, mParent->handle()) == 1, "the editor opens");
        idle();
        // The panel: the one child of the host's window.
        const HWND parent = static_cast<HWND>(mParent->handle());
        mPanel = FindWindowExW(parent, nullptr, nullptr, nullptr);
        if (mPanel == nullptr || FindWindowExW(parent, mPanel, nullptr, nullptr) != nullptr)
        {
            check(false, "the panel is the one child window of the host's window");
            return false;
        }
        return true;
    }

    ~Session()
    {
        if (mPanel != nullptr)
        {
            mHost.dispatch(effEditClose);
        }
        if (mParent)
        {
            mParent->pump();
        }
        mHost.suspend();
    }

    // What a host does between frames: the window system's messages, then the editor's idle.
    void idle(int times = 3)
    {
        for (int i = 0; i < times; ++i)
        {
            mParent->pump();
            mHost.dispatch(effEditIdle);
            Sleep(5);
        }
    }

    void post(UINT message, WPARAM keys, int x, int y)
    {
        PostMessageW(mPanel, message, keys, MAKELPARAM(x, y));
    }

    PluginHost& host() { return mHost; }
    HWND panel() const { return mPanel; }

  private:
    PluginHost mHost;
    std::unique_ptr<platform::EditorParent> mParent;
    HWND mPanel = nullptr;
};

int runInput(const std::string& plugin)
{
    Session session;
    if (!session.open(plugin))
    {
        return 1;
    }
    PluginHost& host = session.host();

    // Up by the knob's height: a quarter of the range at gearing 4.
    host.setParameter(kKnobParam, 0.5f);
    session.idle();
    const size_t automationsBefore = host.log().automations.size();
    const int beginsBefore = host.log().beginEditCount;
    const int endsBefore = host.log().endEditCount;
    session.post(WM_LBUTTONDOWN, MK_LBUTTON, 212, 70);
    session.idle();
    for (int step = 1; step <= 4; ++step)
    {
        session.post(WM_MOUSEMOVE, MK_LBUTTON, 212, 70 - 10 * step);
        session.idle();
    }
    session.post(WM_LBUTTONUP, 0, 212, 30);
    session.idle();
    const float knob = host.parameter(kKnobParam);
    std::printf("Cutoff after the drag: %.4f (from 0.5)\n", static_cast<double>(knob));
    check(std::fabs(knob - 0.75f) <= 0.02f, "a drag up by the knob's height adds a quarter");
    check(host.log().beginEditCount == beginsBefore + 1, "one begin-edit for the drag");
    check(host.log().endEditCount == endsBefore + 1, "one end-edit for the drag");
    const auto& automations = host.log().automations;
    check(automations.size() > automationsBefore, "the drag automates the knob");
    for (size_t i = automationsBefore; i < automations.size(); ++i)
    {
        check(automations[i].index == kKnobParam, "the drag automates only the knob");
    }
    if (automations.size() > automationsBefore)
    {
        check(std::fabs(automations.back().value - knob) < 1e-6f,
              "the last automation is the knob's value");
    }

    // A press on the switch turns it over, and the host hears of it.
    const float before = host.parameter(kSwitchParam);
    const size_t switchAutomationsBefore = automations.size();
    session.post(WM_LBUTTONDOWN, MK_LBUTTON, 166, 244);
    session.idle();
    session.post(WM_LBUTTONUP, 0, 166, 244);
    session.idle();
    const float after = host.parameter(kSwitchParam);
    std::printf("FM Mod: %.1f before the click, %.1f after\n", static_cast<double>(before),
                static_cast<double>(after));
    check(std::fabs(after - (1.0f - before)) < 1e-6f, "a click flips the switch");
    check(automations.size() > switchAutomationsBefore &&
              automations.back().index == kSwitchParam &&
              std::fabs(automations.back().value - after) < 1e-6f,
          "the host hears of the switch");
    return gFailures == 0 ? 0 : 1;
}

// What the helper thread saw of one run of the update check.
struct Observed
{
    std::vector<std::string> menuItems; // the options menu's items, as the menu shows them
    std::vector<std::string> onlineItems;
    std::string title;
    std::string text;
    bool hasYesNo = false;
    bool hasOk = false;
    std::string error; // set when the helper could not go on
};

struct WindowSearch
{
    const wchar_t* cls;
    HWND besides;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (window != search->besides && IsWindowVisible(window) && lstrcmpW(name, search->cls) == 0)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible window of this class on the given thread, or null.
HWND findThreadWindow(DWORD thread, const wchar_t* cls, HWND besides = nullptr)
{
    WindowSearch search{cls, besides, nullptr};
    EnumThreadWindows(thread, &matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForWindow(DWORD thread, const wchar_t* cls, HWND besides = nullptr)
{
    const ULONGLONG until = GetTickCount64() + kAppearMs;
    while (GetTickCount64() < until)
    {
        if (HWND window = findThreadWindow(thread, cls, besides))
        {
            return window;
        }
        Sleep(20);
    }
    return nullptr;
}

std::vector<std::string> menuTexts(HMENU menu)
{
    std::vector<std::string> texts;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        texts.push_back(toUtf8(text));
    }
    return texts;
}

void pressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    Sleep(150);
}

// The user's side: opens "Go Online..." > "Check Online for Update" with the keyboard (Up from
// no selection takes the last item, "Zoom"; Up again "Go Online..."; Right opens its submenu on
// its first item), then reads
// the one message box and answers it: a question with Yes or No, a notice with OK.
void actAsUser(DWORD uiThread, bool answerYes, Observed* seen)
{
    const HWND menuWindow = waitForWindow(uiThread, L"#32768");
    if (menuWindow == nullptr)
    {
        seen->error = "no pop-up menu appeared";
        return;
    }
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (menu != nullptr)
    {
        seen->menuItems = menuTexts(menu);
        const int count = GetMenuItemCount(menu);
        if (HMENU online = count > 1 ? GetSubMenu(menu, count - 2) : nullptr)
        {
            seen->onlineItems = menuTexts(online);
        }
    }
    pressKey(menuWindow, VK_UP);
    pressKey(menuWindow, VK_UP);
    pressKey(menuWindow, VK_RIGHT);
    if (waitForWindow(uiThread, L"#32768", menuWindow) == nullptr)
    {
        seen->error = "the submenu did not open";
        pressKey(menuWindow, VK_ESCAPE);
        pressKey(menuWindow, VK_ESCAPE);
        return;
    }
    pressKey(menuWindow, VK_RETURN);

    const HWND box = waitForWindow(uiThread, L"#32770");
    if (box == nullptr)
    {
        seen->error = "no message box appeared";
        // A menu still open would hold the editor's thread for good.
        if (IsWindow(menuWindow))
        {
            pressKey(menuWindow, VK_ESCAPE);
            pressKey(menuWindow, VK_ESCAPE);
        }
        return;
    }
    seen->title = windowText(box);
    // The message is the longest text among the box's static children (the icon has none).
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
    {
        if (className(child) == "Static")
        {
            const std::string text = windowText(child);
            if (text.size() > seen->text.size())
            {
                seen->text = text;
            }
        }
    }
    seen->hasYesNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
    seen->hasOk = GetDlgItem(box, IDOK) != nullptr;
    const int button = seen->hasYesNo ? (answerYes ? IDYES : IDNO) : IDOK;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// The settings file the plug-in reads when it starts, with the update server set.
bool setUpdateServer(int port)
{
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
    {
        return false;
    }
    std::wstring path = std::wstring(folder) + L"\\HarrowLaneMusic";
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\vantrel.ini";
    const std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
    return WritePrivateProfileStringW(L"Online", L"Server", server.c_str(), path.c_str()) != FALSE;
}

// Where the handler of http addresses records what it was asked to open.
std::wstring openedRecordPath()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"vantrel-opened.txt";
}

std::vector<std::string> openedAddresses()
{
    std::vector<std::string> lines;
    FILE* file = _wfopen(openedRecordPath().c_str(), L"rb");
    if (file == nullptr)
    {
        return lines;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr)
    {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        {
            text.pop_back();
        }
        lines.push_back(text);
    }
    std::fclose(file);
    return lines;
}

// Makes this program the handler of http addresses: the shell starts it with the address as an
// argument of its own (no command interpreter in between).
bool registerOpener()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring command =
        L"\"" + std::wstring(self) + L"\" opened \"" + openedRecordPath() + L"\" \"%1\"";
    // A DDE conversation would go to the browser instead of the command.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\ddeexec");
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    {
        return false;
    }
    const LONG set =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    DeleteFileW(openedRecordPath().c_str());
    return set == ERROR_SUCCESS;
}

int recordOpened(const char* record, const char* address)
{
    FILE* file = std::fopen(record, "ab");
    if (file == nullptr)
    {
        return 1;
    }
    std::fprintf(file, "%s\n", address);
    std::fclose(file);
    return 0;
}

struct UpdateCase
{
    const char* name;
    bool refused; // the port where nothing listens
    std::string title;
    std::string text;
    bool question;
    bool answerYes;
};

void runUpdateCase(const std::string& plugin, int port, const UpdateCase& c)
{
    std::printf("-- %s\n", c.name);
    std::fflush(stdout);
    check(setUpdateServer(port), std::string(c.name) + ": writes the settings file");
    Session session;
    if (!session.open(plugin))
    {
        return;
    }
    Observed seen;
    std::atomic<bool> done{false};
    const DWORD uiThread = GetCurrentThreadId();
    std::thread user(
        [&]
        {
            actAsUser(uiThread, c.answerYes, &seen);
            done = true;
        });
    const auto start = std::chrono::steady_clock::now();
    // The press is delivered at the next idle, which opens the menu and runs the check inside
    // it; the release follows only when the menu and the box are gone.
    session.post(WM_LBUTTONDOWN, MK_LBUTTON, kOptionsX, kOptionsY);
    while (!done)
    {
        session.idle(1);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    user.join();
    session.post(WM_LBUTTONUP, 0, kOptionsX, kOptionsY);
    session.idle();
    std::printf("menu: %zu items, last \"%s\"; Go Online: %s / %s\n", seen.menuItems.size(),
                seen.menuItems.empty() ? "" : seen.menuItems.back().c_str(),
                seen.onlineItems.size() > 0 ? seen.onlineItems[0].c_str() : "-",
                seen.onlineItems.size() > 1 ? seen.onlineItems[1].c_str() : "-");
    std::printf("box after %.2f s: \"%s\" / \"%s\"\n", seconds, seen.title.c_str(),
                seen.text.c_str());
    const std::string what = std::string(c.name) + ": ";
    check(seen.error.empty(), what + seen.error);
    check(seen.menuItems.size() > 1 &&
              seen.menuItems[seen.menuItems.size() - 2] == "Go Online..." &&
              seen.menuItems.back() == "Zoom",
          what + "the options menu ends with \"Go Online...\" and \"Zoom\"");
    check(seen.onlineItems.size() == 2 && seen.onlineItems[0] == "Check Online for Update",
          what + "its submenu starts with \"Check Online for Update\"");
    check(seen.title == c.title,
          what + "title \"" + seen.title + "\", expected \"" + c.title + "\"");
    check(seen.text == c.text, what + "text \"" + seen.text + "\", expected \"" + c.text + "\"");
    check(c.question ? seen.hasYesNo : (seen.hasOk && !seen.hasYesNo),
          what + (c.question ? "a Yes/No question" : "a notice with OK"));
    // The check's own limits are 4 s to connect and 8 s in all.
    check(seconds < 10.0, what + "answered within the check's time limits");
    // Answered, the editor goes on: no box or menu left behind.
    check(findThreadWindow(uiThread, L"#32770") == nullptr &&
              findThreadWindow(uiThread, L"#32768") == nullptr,
          what + "no menu or box is left open");
}

int runUpdate(const std::string& plugin, int port, int refusedPort)
{
    check(registerOpener(), "registers the handler of http addresses");
    const std::string checkTitle = "Check Online for Update";
    const std::string newVersion =
        "A new version of Vantrel is available.\n\n\tYour version: \t1.2.2\n\tNew version: "
        "\t1.2.3\n\nDo you want to go to http://www.harrowlanemusic.com to get the new version?";
    const std::string newVersionTitle = "New Version of Vantrel Detected";
    const UpdateCase cases[] = {
        {"newer version, declined", false, newVersionTitle, newVersion, true, false},
        {"up to date", false, checkTitle, "Your version is up to date.", false, false},
        {"newer version, accepted", false, newVersionTitle, newVersion, true, true},
        {"refused connection", true, checkTitle,
         "An error occurred while contacting harrowlanemusic.com.", false, false},
    };
    for (const UpdateCase& c : cases)
    {
        runUpdateCase(plugin, c.refused ? refusedPort : port, c);
        if (c.answerYes)
        {
            // The shell starts the handler on its own time.
            for (int i = 0; i < 200 && openedAddresses().empty(); ++i)
            {
                Sleep(50);
            }
        }
    }
    // Only the accepted question opened anything, and it opened the download page.
    const std::vector<std::string> opened = openedAddresses();
    std::printf("opened: %s\n", opened.empty() ? "nothing" : opened.front().c_str());
    check(opened == std::vector<std::string>{"http://www.harrowlanemusic.com/music/vst.html"},
          "Yes, and only Yes, opens the download page");
    return gFailures == 0 ? 0 : 1;
}

int parsePort(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 65536 ? static_cast<int>(value) : 0;
}

// Whatever step never ends (a menu or box nobody answers holds the editor's thread inside its
// idle call), the check stops with a message well inside the test's own time limit.
void startWatchdog(int seconds)
{
    std::thread(
        [seconds]
        {
            Sleep(static_cast<DWORD>(seconds) * 1000);
            std::fprintf(stderr, "win32-editor-check: not done after %d s; stopped\n", seconds);
            std::fflush(stderr);
            ExitProcess(3);
        })
        .detach();
}
// How long a close from another thread may take while a menu or box is up: it ends them at
// once; a close that waited for a person would take until the rescue below, 5 s on.
constexpr double kCloseSeconds = 2.0;
constexpr DWORD kRescueMs = 5000;

void runCloseCase(const std::string& plugin, bool withQuestion)
{
    const std::string what =
        withQuestion ? "close during the question: " : "close during the menu: ";
    Session session;
    if (!session.open(plugin))
    {
        return;
    }
    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::atomic<bool> closed{false};
    double closeSeconds = -1.0;
    std::string error;
    std::thread closer(
        [&]
        {
            HWND menu = waitForWindow(uiThread, L"#32768");
            HWND waitingFor = menu;
            if (menu != nullptr && withQuestion)
            {
                // Up three times from no selection: past "Zoom", "Go Online..." and the rule
                // to "Save Configuration", whose question comes next.
                pressKey(menu, VK_UP);
                pressKey(menu, VK_UP);
                pressKey(menu, VK_UP);
                pressKey(menu, VK_RETURN);
                waitingFor = waitForWindow(uiThread, L"#32770");
            }
            if (waitingFor == nullptr)
            {
                error = withQuestion ? "no question appeared" : "no menu appeared";
            }
            else
            {
                // A rescue, so that a close that waits for a person cannot hold this check.
                std::thread rescue(
                    [&, waitingFor]
                    {
                        const ULONGLONG until = GetTickCount64() + kRescueMs;
                        while (!closed && GetTickCount64() < until)
                        {
                            Sleep(20);
                        }
                        if (!closed)
                        {
                            pressKey(waitingFor, VK_ESCAPE);
                            pressKey(findThreadWindow(uiThread, L"#32768"), VK_ESCAPE);
                        }
                    });
                const auto start = std::chrono::steady_clock::now();
                session.host().dispatch(effEditClose);
                closeSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                closed = true;
                rescue.join();
            }
            done = true;
        });
    session.post(WM_LBUTTONDOWN, MK_LBUTTON, kOptionsX, kOptionsY);
    while (!done)
    {
        session.idle(1);
    }
    closer.join();
    session.post(WM_LBUTTONUP, 0, kOptionsX, kOptionsY);
    session.idle();
    std::printf("%seffEditClose took %.2f s\n", what.c_str(), closeSeconds);
    check(error.empty(), what + error);
    check(closeSeconds >= 0.0 && closeSeconds < kCloseSeconds,
          what + "effEditClose from another thread returns at once");
    check(findThreadWindow(uiThread, L"#32770") == nullptr &&
              findThreadWindow(uiThread, L"#32768") == nullptr,
          what + "no menu or box is left open");
}

int runClose(const std::string& plugin)
{
    runCloseCase(plugin, false);
    return gFailures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    startWatchdog(240);
    if (mode == "opened" && argc == 4)
    {
        return recordOpened(argv[2], argv[3]);
    }
    if (mode == "input" && argc == 3)
    {
        return runInput(argv[2]);
    }
    if (mode == "close" && argc == 3)
    {
        return runClose(argv[2]);
    }
    if (mode == "update" && argc == 5 && parsePort(argv[3]) != 0 && parsePort(argv[4]) != 0)
    {
        return runUpdate(argv[2], parsePort(argv[3]), parsePort(argv[4]));
    }
    std::fputs("usage: win32-editor-check input PLUGIN.dll\n"
               "       win32-editor-check update PLUGIN.dll PORT REFUSED_PORT\n"
               "       win32-editor-check close PLUGIN.dll\n",
               stderr);
    return 2;
}
