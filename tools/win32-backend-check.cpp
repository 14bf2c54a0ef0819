// Checks the Windows window backend and GDI text through the real Windows API (run under wine
// by tools/wine-backend-check.sh): text masks of the panel's faces, the panel as a child of a
// host's window, input recorded by the window and handed over only by pumpEvents, pixels on
// screen, text entry, and the refusal of addresses that are not web pages. Exit code 0 when
// every check holds; each failure is printed.

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/EditorWindow.h"
#include "platform/FontRasterizer.h"
#include "platform/UserInterface.h"
#include "platform/win32/FileDialogFilter.h"

namespace
{
int gFailures = 0;

// Records a failure without stopping, so every later check still runs and each failure is printed
// before the summary.
void check(bool condition, const std::string& what)
{
    if (!condition)
    {
        ++gFailures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// Serves as both the editor's event sink and the text-entry sink. Each mouse callback becomes one
// line "kind x y a b", so order and coordinates can be compared as strings. mods grows alongside
// events, so the same index holds that event's modifiers.
struct RecordingSink final : platform::EditorEventSink, platform::TextEntrySink
{
    std::vector<std::string> events;
    std::vector<platform::InputModifiers> mods;
    void add(const char* kind, int x, int y, const platform::InputModifiers& m, int a = 0,
             int b = 0)
    {
        char line[96];
        // snprintf truncates rather than overflows if the line would exceed 96 bytes.
        std::snprintf(line, sizeof line, "%s %d %d %d %d", kind, x, y, a, b);
        events.push_back(line);
        mods.push_back(m);
    }
    void onMouseDown(int x, int y, const platform::InputModifiers& m) override
    {
        add("down", x, y, m);
    }
    void onMouseUp(int x, int y, const platform::InputModifiers& m) override { add("up", x, y, m); }
    void onMouseMove(int x, int y, const platform::InputModifiers& m) override
    {
        add("move", x, y, m);
    }
    void onMouseDrag(int x, int y, int dx, int dy, const platform::InputModifiers& m) override
    {
        // A drag puts its deltas in a and b: from a press at 10, 20 to 13, 16 the line reads "drag
        // 13 16 3 -4".
        add("drag", x, y, m, dx, dy);
    }
    void onMouseDoubleClick(int x, int y, const platform::InputModifiers& m) override
    {
        add("double", x, y, m);
    }
    void onMouseWheel(int x, int y, const platform::InputModifiers& m, int delta) override
    {
        // The wheel delta goes into a, so one notch toward the user reads "wheel 30 40 -120 0".
        add("wheel", x, y, m, delta);
    }
    // Keys, leaving and exposure are not recorded; onKeyDown returns false.
    bool onKeyDown(int, int, int32_t) override { return false; }
    void onMouseOut() override {}
    void onExposed() override {}

    // entries counts every ended entry, while confirmed and text hold only the latest one's
    // outcome.
    int entries = 0;
    bool confirmed = false;
    std::string text;
    void onTextEntryEnded(bool ok, const std::string& result) override
    {
        ++entries;
        confirmed = ok;
        text = result;
    }
};

// Drains this thread's queue without blocking, so posted messages reach their window procedures
// before the next check reads results.
void dispatchPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Stands in for a host's window; DefWindowProcW gives it no behaviour of its own. On the second
// call RegisterClassW fails because the class already exists, and CreateWindowW still finds the
// class.
HWND makeHostWindow()
{
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"BackendCheckHost";
    RegisterClassW(&cls);
    return CreateWindowW(L"BackendCheckHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                         300, nullptr, nullptr, cls.hInstance, nullptr);
}

void checkText()
{
    platform::FontRasterizer& fonts = platform::SharedFontRasterizer();
    for (const char* face : {"Arial", "Verdana", "Tahoma"})
    {
        for (int size : {11, 13, 24})
        {
            const std::string what = std::string(face) + " " + std::to_string(size);
            platform::TextMask narrow;
            platform::TextMask wide;
            platform::TextMask empty;
            // "iii" and "WWW" have the same letter count, so the width comparison depends only on
            // the glyphs' shapes.
            check(fonts.renderText(face, size, "iii", &narrow), what + ": renders");
            check(fonts.renderText(face, size, "WWW", &wide), what + ": renders");
            check(fonts.renderText(face, size, "", &empty), what + ": renders empty text");
            check(wide.width > narrow.width && narrow.width > 0, what + ": widths follow letters");
            // Accepts one below to two above the size: at 13 the height may be 12 to 15.
            check(wide.height >= size - 1 && wide.height <= size + 2,
                  what + ": line height near the size, got " + std::to_string(wide.height));
            check(wide.ascent > 0 && wide.ascent < wide.height, what + ": baseline inside");
            check(narrow.height == wide.height, what + ": one line height whatever the letters");
            check(empty.width == 0 && empty.height == wide.height && empty.alpha.empty(),
                  what + ": empty text, empty mask of line height");
            // The mask holds one alpha byte per pixel, so its size is width times height.
            check(wide.alpha.size() == static_cast<size_t>(wide.width * wide.height),
                  what + ": mask size");
            // Counts pixels above half coverage; for a 780-byte mask the next check needs more
            // than 78 and fewer than 624 of them.
            size_t covered = 0;
            for (uint8_t a : wide.alpha)
            {
                covered += a > 128 ? 1u : 0u;
            }
            // W strokes cover a fair share of their box, never all of it.
            check(covered * 10 > wide.alpha.size() && covered * 10 < wide.alpha.size() * 8,
                  what + ": coverage of WWW");
        }
        // Prints the face the rasterizer actually picked; this line only informs and checks
        // nothing.
        std::printf("%s resolves to %s\n", face, fonts.resolveFace(face).c_str());
    }
}

void checkWindow()
{
    HWND host = makeHostWindow();
    check(host != nullptr, "host window");
    RecordingSink sink;
    auto window = platform::CreateEditorWindow();
    check(window->open(host, 200, 100, &sink), "opens in the host's window");
    HWND panel = static_cast<HWND>(window->nativeHandle());
    check(panel && GetParent(panel) == host, "the panel is a child of the host's window");
    RECT client{};
    GetClientRect(panel, &client);
    check(client.right == 200 && client.bottom == 100, "panel size");

    // The GetPixel checks below show the pixel order is alpha, red, green, blue. The rectangle
    // spans x 100 to 149 and y 40 to 59, so 120, 50 lies inside it and 5, 5 outside.
    std::vector<uint32_t> pixels(200 * 100, 0xff102030u);
    for (int y = 40; y < 60; ++y)
    {
        for (int x = 100; x < 150; ++x)
        {
            pixels[static_cast<size_t>(y * 200 + x)] = 0xffc08040u;
        }
    }
    platform::RasterView view{pixels.data(), 200, 100, 200};
    platform::PixelRect all{0, 0, 200, 100};
    window->present(view, &all, 1);
    // Dispatch first so the panel paints before its pixels are read.
    dispatchPending();
    HDC dc = GetDC(panel);
    check(GetPixel(dc, 5, 5) == RGB(0x10, 0x20, 0x30), "background pixel on screen");
    check(GetPixel(dc, 120, 50) == RGB(0xc0, 0x80, 0x40), "rectangle pixel on screen");
    ReleaseDC(panel, dc);

    // Press with Shift, then a move with the button held, which arrives as a drag. Release,
    // double-click with Control, release.
    PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(10, 20));
    PostMessageW(panel, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(13, 16));
    PostMessageW(panel, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(13, 16));
    PostMessageW(panel, WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, MAKELPARAM(11, 21));
    PostMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(11, 21));
    POINT screen{30, 40};
    // WM_MOUSEWHEEL carries screen coordinates; the expected "wheel 30 40" shows the window
    // converts them back to panel coordinates.
    ClientToScreen(panel, &screen);
    PostMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                 MAKELPARAM(screen.x, screen.y));
    dispatchPending();
    // Dispatching hands the messages to the window, which only queues them; the sink sees them at
    // pumpEvents.
    check(sink.events.empty(), "nothing reaches the editor before pumpEvents");
    window->pumpEvents();
    const std::vector<std::string> expected = {"down 10 20 0 0", "drag 13 16 3 -4",
                                               "up 13 16 0 0",   "double 11 21 0 0",
                                               "up 11 21 0 0",   "wheel 30 40 -120 0"};
    check(sink.events == expected, "events in order with panel coordinates");
    for (const std::string& e : sink.events)
    {
        std::printf("  event %s\n", e.c_str());
    }
    // Guarded by size so the indexes stay in range when the event list did not match.
    if (sink.mods.size() == expected.size())
    {
        check(sink.mods[0].left && sink.mods[0].shift && !sink.mods[0].control,
              "press: left button and Shift");
        check(sink.mods[1].shift, "drag keeps Shift");
        check(sink.mods[3].left && sink.mods[3].control, "double-click: left and Control");
    }

    // Text entry: only allowed characters, Enter confirms after the next pump.
    platform::TextEntryRequest request;
    request.rect = {20, 30, 120, 50};
    request.text = "12";
    request.fontName = "Verdana";
    // 'x' is outside this set and is dropped. The expected "34" also shows the typed characters
    // replace the starting "12".
    request.allowedCharacters = "0123456789.";
    check(window->userInterface().beginTextEntry(request, &sink), "text entry opens");
    HWND edit = FindWindowExW(panel, nullptr, L"EDIT", nullptr);
    check(edit != nullptr, "an edit control over the panel");
    // SendMessageW delivers synchronously to the edit control, so no pump is needed for the typing
    // itself.
    SendMessageW(edit, WM_CHAR, L'3', 0);
    SendMessageW(edit, WM_CHAR, L'x', 0);
    SendMessageW(edit, WM_CHAR, L'4', 0);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    dispatchPending();
    // An entry's end is deferred to pumpEvents just like mouse input.
    check(sink.entries == 0, "the entry's end waits for pumpEvents");
    window->pumpEvents();
    check(sink.entries == 1 && sink.confirmed && sink.text == "34",
          "Enter confirms the typed text without the refused letter, got '" + sink.text + "'");
    check(!window->userInterface().isTextEntryOpen(), "entry closed");

    // The same request opens again once the first entry has closed.
    check(window->userInterface().beginTextEntry(request, &sink), "second entry opens");
    edit = FindWindowExW(panel, nullptr, L"EDIT", nullptr);
    SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    dispatchPending();
    window->pumpEvents();
    check(sink.entries == 2 && !sink.confirmed, "Escape cancels");

    // A local file, a bare program name, a script scheme and an http address without a host must
    // all be refused.
    for (const char* address :
         {"file:///c:/windows/system32/calc.exe", "calc.exe", "javascript:alert(1)", "http://"})
    {
        check(!window->userInterface().openWebAddress(address), std::string("refuses ") + address);
    }

    // The host takes its window down first, then closes the editor.
    check(window->userInterface().beginTextEntry(request, &sink), "third entry opens");
    // Destroying the host also destroys its child panel, so the window must notice it is no longer
    // open.
    DestroyWindow(host);
    check(!window->isOpen(), "the panel went with the host's window");
    // Closing after the panel is gone still cancels the open entry, giving the third ending. The
    // repeated close at the end checks that close may be called twice.
    window->close();
    check(sink.entries == 3 && !sink.confirmed, "an entry open when the window went is cancelled");
    window->close();

    // Opened again after all that.
    HWND host2 = makeHostWindow();
    // The same window object must open again in a fresh host window.
    check(window->open(host2, 50, 50, &sink), "opens again");
    window->close();
    // Closing destroys only the panel; the host window survives.
    check(!window->isOpen() && IsWindow(host2), "closing leaves the host's window");
    DestroyWindow(host2);
}
} // namespace

// The file dialogs' list filter for each kind of file type: the "no type" of the default-path
// dialog lists names without an extension only.
void checkDialogFilter()
{
    using namespace std::string_literals;
    // Each filter is pairs of display text and pattern separated by nulls and ended by a double
    // null. The s suffix keeps the embedded nulls inside the wstring. A single space yields "*.",
    // which matches names without an extension. An empty extension or one containing '*' falls
    // back to all files.
    const std::pair<const char*, std::wstring> cases[] = {
        {"fxp", L"*.fxp\0*.fxp\0*.*\0*.*\0\0"s},
        {" ", L"*.\0*.\0\0"s},
        {"", L"*.*\0*.*\0\0"s},
        {"f*p", L"*.*\0*.*\0\0"s},
    };
    for (const auto& [extension, filter] : cases)
    {
        // wstring comparison covers the embedded nulls, so the whole filter must match.
        check(platform::DialogFilter(extension) == filter,
              std::string("the dialog filter for '") + extension + "'");
    }
}

int main()
{
    // The three groups run in order, and any failure makes the exit code 1.
    checkText();
    checkWindow();
    checkDialogFilter();
    std::printf("%s (%d failures)\n", gFailures ? "FAILED" : "passed", gFailures);
    return gFailures ? 1 : 0;
}
