// The modal parts of the X11 editor: pop-up menus and message boxes drawn by us, each running
// a nested event loop on the host's user-interface thread until answered; file dialogs through
// zenity or kdialog (our own path box when neither is installed); the web browser.
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/x11/X11EditorWindow.h"

// Passed to each posix_spawn call below, so every child started here inherits the editor's whole
// environment.
extern char** environ;

namespace platform::x11
{
namespace
{
// The panel's colours: dark grey boards, light lettering, a muted blue for the highlight.
constexpr uint32_t kBoard = 0xff2e2e30u;
constexpr uint32_t kEdge = 0xff707074u;
constexpr uint32_t kLettering = 0xffe6e6e6u;
constexpr uint32_t kGreyed = 0xff808084u;
constexpr uint32_t kHighlight = 0xff46648cu;
constexpr uint32_t kRule = 0xff505054u;
// Row and column sizes are in layout pixels: a text row takes kRowHeight and a separator
// kRuleHeight, and a level's tops accumulate these, so rows, separator, row give tops 2, 22, 29.
constexpr int kRowHeight = 20;
constexpr int kRuleHeight = 7;
// Room at the left of each row for the tick, and at its right for the submenu arrow; the text
// starts at kCheckColumn.
constexpr int kCheckColumn = 20;
constexpr int kArrowColumn = 18;
// Each nested loop waits at most this long for an event before rechecking whether the editor is
// still open or the modal state has ended, so a close is noticed within about 50 ms even with no
// input.
constexpr int kWaitMs = 50;

// Only a plain enabled row can end the menu; a row with a submenu opens that submenu instead of
// being chosen.
bool choosable(const MenuItem& item)
{
    return !item.separator && item.enabled && item.submenu.empty();
}

// Keyboard stepping and opening a submenu accept submenu rows too, unlike choosable.
bool selectable(const MenuItem& item)
{
    return !item.separator && item.enabled;
}

// One open menu: its place on the screen (screen pixels), its size and rows in layout pixels
// (scaled by the panel's zoom on the screen).
struct Level
{
    // Points into the caller's item vector or a submenu inside it, so that tree must stay alive
    // and unchanged for the whole session.
    const std::vector<MenuItem>* items = nullptr;
    Window window = 0;
    int zoom = 100;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // -1 means no row is lit.
    int hover = -1;
    // The top of each row in layout pixels, index for index with *items; the first is 2, below the
    // frame.
    std::vector<int> tops;

    int screenWidth() const { return ZoomedLength(width, zoom); }
    int screenHeight() const { return ZoomedLength(height, zoom); }
    bool contains(int rx, int ry) const
    {
        return rx >= x && rx < x + screenWidth() && ry >= y && ry < y + screenHeight();
    }
    int rowAt(int ry) const
    {
        // Converts the screen offset back to layout pixels before comparing with tops. With tops
        // 2, 22, 29, a layout offset of 25 lies in the separator (22 to 28) and gives 1, while
        // offsets 0 and 1 lie in the frame and give -1.
        const int at = LayoutLength(ry - y, zoom);
        for (size_t i = 0; i < tops.size(); ++i)
        {
            const MenuItem& item = (*items)[i];
            const int h = item.separator ? kRuleHeight : kRowHeight;
            if (at >= tops[i] && at < tops[i] + h)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

class MenuSession
{
  public:
    explicit MenuSession(X11EditorWindow& owner) : mOwner(owner) {}
    // Closes every level, deepest first, then releases the grabs that run took.
    ~MenuSession()
    {
        if (!mOwner.isOpen())
        {
            return; // closed under us: the connection and its windows are gone
        }
        while (!mLevels.empty())
        {
            closeLevel();
        }
        mOwner.api().UngrabPointer(mOwner.display(), CurrentTime);
        mOwner.api().UngrabKeyboard(mOwner.display(), CurrentTime);
        mOwner.api().Flush(mOwner.display());
    }

    // Opens the top level at root coordinates, grabs the pointer and keyboard to it, and pumps
    // events until a row is chosen, the menu is dismissed, the editor closes or the modal state
    // ends. A dismissed menu returns the default MenuChoice with an empty path.
    MenuChoice run(const std::vector<MenuItem>& items, int rx, int ry)
    {
        openLevel(items, rx, ry);
        const Api& x = mOwner.api();
        Display* display = mOwner.display();
        // The X server refuses to grab to a window that is not yet viewable, so the map request
        // must reach it first.
        x.Sync(display, False);
        const long pointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        // With owner_events False, every pointer event is reported to the top level's window. This
        // is why handle finds the level and row from root coordinates and not from the event's
        // window.
        x.GrabPointer(display, mLevels.front().window, False, static_cast<unsigned>(pointerEvents),
                      GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
        x.GrabKeyboard(display, mLevels.front().window, False, GrabModeAsync, GrabModeAsync,
                       CurrentTime);
        while (!mDone && mOwner.isOpen() && !mOwner.modalEnded())
        {
            // A timeout returns false and sends the loop back to recheck its conditions.
            if (!mOwner.connection().waitForEvent(kWaitMs))
            {
                continue;
            }
            XEvent event;
            x.NextEvent(display, &event);
            handle(event);
        }
        return mChoice;
    }

  private:
    void openLevel(const std::vector<MenuItem>& items, int rx, int ry)
    {
        Level level;
        level.items = &items;
        level.zoom = mOwner.zoom();
        int textWidth = 0;
        // Starts at 2 to leave room for the one-pixel frame and a gap above the first row.
        int h = 2;
        for (const MenuItem& item : items)
        {
            level.tops.push_back(h);
            h += item.separator ? kRuleHeight : kRowHeight;
            if (!item.separator)
            {
                textWidth = std::max(textWidth, TextWidth(item.text, 12, level.zoom));
            }
        }
        // For a widest text of 100, the width is 20 + 100 + 18 + 8 = 146 layout pixels.
        level.width = kCheckColumn + textWidth + kArrowColumn + 8;
        level.height = h + 2;
        // Kept on the screen: pushed left and up where it would run off.
        const Api& x = mOwner.api();
        const int screenW = x.GetDisplayWidth(mOwner.display(), mOwner.connection().screen());
        const int screenH = x.GetDisplayHeight(mOwner.display(), mOwner.connection().screen());
        // With a 1920-wide screen, a 146-pixel level asked for at x 1850 moves to 1774. A level
        // wider than the screen is held at 0 by the max.
        level.x = std::max(0, std::min(rx, screenW - level.screenWidth()));
        level.y = std::max(0, std::min(ry, screenH - level.screenHeight()));
        level.window = mOwner.connection().createWindow(
            0, level.x, level.y, level.screenWidth(), level.screenHeight(),
            ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask,
            true);
        x.MapRaised(mOwner.display(), level.window);
        // Pushed before drawing because draw is given mLevels.back().
        mLevels.push_back(level);
        draw(mLevels.back());
    }

    // Destroys only the deepest window. The item vector it pointed at belongs to the caller and is
    // left alone.
    void closeLevel()
    {
        mOwner.api().DestroyWindow(mOwner.display(), mLevels.back().window);
        mLevels.pop_back();
    }

    // Renders the whole level into a fresh canvas at layout size and hands it to the owner for
    // display at the level's zoom.
    void draw(const Level& level)
    {
        Canvas canvas;
        canvas.zoom = level.zoom;
        canvas.resize(level.width, level.height, kBoard);
        canvas.frame(0, 0, level.width, level.height, kEdge);
        for (size_t i = 0; i < level.items->size(); ++i)
        {
            const MenuItem& item = (*level.items)[i];
            const int top = level.tops[i];
            if (item.separator)
            {
                canvas.horizontalRule(4, top + kRuleHeight / 2, level.width - 8, kRule);
                continue;
            }
            // A disabled row under the pointer still records hover but is not highlighted.
            const bool lit = static_cast<int>(i) == level.hover && item.enabled;
            if (lit)
            {
                canvas.fill(2, top, level.width - 4, kRowHeight, kHighlight);
            }
            const uint32_t ink = item.enabled ? kLettering : kGreyed;
            if (item.checked)
            {
                // A tick: a short stroke down, a long one up.
                for (int k = 0; k < 4; ++k)
                {
                    // Four 2×2 squares step down from (6, top+9) to (9, top+12); the next seven
                    // climb from (9, top+12) to (15, top+6).
                    canvas.fill(6 + k, top + 9 + k, 2, 2, ink);
                }
                for (int k = 0; k < 7; ++k)
                {
                    canvas.fill(9 + k, top + 12 - k, 2, 2, ink);
                }
            }
            canvas.text(item.text, kCheckColumn, top + 3, ink);
            if (!item.submenu.empty())
            {
                canvas.arrowRight(level.width - kArrowColumn + 6, top + 5, 5, 10, ink);
            }
        }
        mOwner.put(level.window, canvas);
    }

    // The level and row under a point on the screen.
    bool locate(int rx, int ry, int* levelIdx, int* row) const
    {
        for (int i = static_cast<int>(mLevels.size()) - 1; i >= 0; --i)
        {
            if (mLevels[static_cast<size_t>(i)].contains(rx, ry))
            {
                *levelIdx = i;
                *row = mLevels[static_cast<size_t>(i)].rowAt(ry);
                return true;
            }
        }
        return false;
    }

    // Closes every level deeper than the hovered one, except the submenu belonging to the hovered
    // row, and relights the row if it changed. Then, if no deeper level is left, it opens the
    // hovered row's submenu so its first row lines up with the parent row.
    void hover(int levelIdx, int row)
    {
        while (static_cast<int>(mLevels.size()) > levelIdx + 1)
        {
            // Each pass tests the deepest remaining level. std::max keeps the index valid when row
            // is -1, and the row >= 0 test then rejects that case.
            if (mLevels.back().items == &(*mLevels[static_cast<size_t>(levelIdx)]
                                               .items)[static_cast<size_t>(std::max(row, 0))]
                                             .submenu &&
                row >= 0)
            {
                break; // the submenu of this very row stays open
            }
            closeLevel();
        }
        Level& level = mLevels[static_cast<size_t>(levelIdx)];
        if (level.hover != row)
        {
            level.hover = row;
            draw(level);
        }
        // Required so that moving within a row whose submenu is already open does not open a
        // second copy.
        if (row >= 0 && static_cast<int>(mLevels.size()) == levelIdx + 1)
        {
            const MenuItem& item = (*level.items)[static_cast<size_t>(row)];
            if (selectable(item) && !item.submenu.empty())
            {
                // The x offset is the parent's width less 2. The y offset is the row top less 2,
                // cancelling the submenu's own first top of 2.
                openLevel(item.submenu, level.x + ZoomedLength(level.width - 2, level.zoom),
                          level.y +
                              ZoomedLength(level.tops[static_cast<size_t>(row)] - 2, level.zoom));
            }
        }
    }

    // The path holds the lit row of each ancestor level, which is the row whose submenu leads
    // deeper, followed by the chosen row. A choice two levels down gives {row in the top menu, row
    // in its submenu, chosen row}.
    void choose(int levelIdx, int row)
    {
        mChoice.path.clear();
        for (int i = 0; i < levelIdx; ++i)
        {
            mChoice.path.push_back(mLevels[static_cast<size_t>(i)].hover);
        }
        mChoice.path.push_back(row);
        mDone = true;
    }

    // Moves the highlight on the deepest level, wrapping around and skipping separators and
    // disabled rows. After n tries with nothing selectable, the highlight stays where it was.
    void step(int direction)
    {
        Level& level = mLevels.back();
        const int n = static_cast<int>(level.items->size());
        int row = level.hover;
        for (int tries = 0; tries < n; ++tries)
        {
            // From no highlight, Down starts at 0 and Up at n - 1. Otherwise the index wraps: with
            // n 5, row 0 and direction -1 gives (0 - 1 + 5) % 5 = 4.
            row = row < 0 ? (direction > 0 ? 0 : n - 1) : (row + direction + n) % n;
            if (selectable((*level.items)[static_cast<size_t>(row)]))
            {
                level.hover = row;
                draw(level);
                return;
            }
        }
    }

    void handle(XEvent& event)
    {
        bool ours = false;
        for (const Level& level : mLevels)
        {
            ours = ours || event.xany.window == level.window;
        }
        // Events for other windows go to the owner, so the panel keeps redrawing behind the menu.
        if (!ours)
        {
            mOwner.handleBackgroundEvent(event);
            return;
        }
        int levelIdx = -1;
        int row = -1;
        switch (event.type)
        {
        case Expose:
            for (const Level& level : mLevels)
            {
                if (level.window == event.xexpose.window)
                {
                    draw(level);
                }
            }
            break;
        case MotionNotify:
            if (locate(event.xmotion.x_root, event.xmotion.y_root, &levelIdx, &row))
            {
                hover(levelIdx, row);
            }
            break;
        case ButtonPress:
            // A press inside the menu does nothing. The choice is made on release, so press, drag
            // and release over a row works.
            if (!locate(event.xbutton.x_root, event.xbutton.y_root, &levelIdx, &row))
            {
                mDone = true; // a press outside dismisses
            }
            break;
        case ButtonRelease:
            // A release on a frame, separator, disabled row or submenu row is ignored.
            if (locate(event.xbutton.x_root, event.xbutton.y_root, &levelIdx, &row) && row >= 0 &&
                choosable(
                    (*mLevels[static_cast<size_t>(levelIdx)].items)[static_cast<size_t>(row)]))
            {
                mLevels[static_cast<size_t>(levelIdx)].hover = row;
                choose(levelIdx, row);
            }
            break;
        case KeyPress:
        {
            char buffer[8];
            KeySym sym = 0;
            mOwner.api().LookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
            Level& level = mLevels.back();
            const int deepest = static_cast<int>(mLevels.size()) - 1;
            // Null when no row is lit on the deepest level, so Right and Return then do nothing.
            const MenuItem* item =
                level.hover >= 0 ? &(*level.items)[static_cast<size_t>(level.hover)] : nullptr;
            if (sym == XK_Down)
            {
                step(1);
            }
            else if (sym == XK_Up)
            {
                step(-1);
            }
            else if ((sym == XK_Right || sym == XK_Return || sym == XK_KP_Enter) && item &&
                     selectable(*item) && !item->submenu.empty())
            {
                // Opens the submenu where hovering would, then step(1) lights its first selectable
                // row.
                openLevel(item->submenu, level.x + ZoomedLength(level.width - 2, level.zoom),
                          level.y + ZoomedLength(level.tops[static_cast<size_t>(level.hover)] - 2,
                                                 level.zoom));
                step(1);
            }
            else if ((sym == XK_Return || sym == XK_KP_Enter) && item && choosable(*item))
            {
                choose(deepest, level.hover);
            }
            else if (sym == XK_Escape || sym == XK_Left)
            {
                if (mLevels.size() > 1)
                {
                    closeLevel();
                }
                else if (sym == XK_Escape)
                {
                    mDone = true;
                }
            }
            break;
        }
        default:
            break;
        }
    }

    X11EditorWindow& mOwner;
    std::vector<Level> mLevels;
    // Stays default, with an empty path, unless choose runs.
    MenuChoice mChoice;
    bool mDone = false;
};

// Tabs advance to the next stop of eight average letters, as the system's boxes set them.
int tabStop()
{
    // Measured once and kept. It is at least 8, so the tab arithmetic below never divides by zero.
    static const int stop = std::max(8 * TextWidth("x"), 8);
    return stop;
}

// The width of a line of a message, its tabs expanded.
int lineWidth(const std::string& line)
{
    // Adds the width of each tab-free piece, and after each tab rounds up to the next multiple of
    // the stop. With a stop of 48, x 50 becomes 96, and x 48 also becomes 96, since a tab always
    // advances.
    int x = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = line.find('\t', start);
        // A length of npos takes the rest of the line after the last tab.
        x += TextWidth(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
        {
            return x;
        }
        x = (x / tabStop() + 1) * tabStop();
        start = tab + 1;
    }
}

// Draws a line of a message at x, y, its tabs expanded.
void drawLine(Canvas& canvas, const std::string& line, int x, int y, uint32_t color)
{
    // Follows the same steps as lineWidth, so measured and drawn widths agree.
    int pen = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = line.find('\t', start);
        const std::string piece = line.substr(start, tab == std::string::npos ? tab : tab - start);
        canvas.text(piece, x + pen, y, color);
        pen += TextWidth(piece);
        if (tab == std::string::npos)
        {
            return;
        }
        pen = (pen / tabStop() + 1) * tabStop();
        start = tab + 1;
    }
}

// Where to cut a word wider than width: after the last path separator that fits, else after
// the last whole character that fits; at least one character, so every cut makes progress.
size_t cutOfWord(const std::string& word, int width)
{
    std::vector<size_t> ends; // byte offsets just after each character
    for (size_t i = 1; i <= word.size(); ++i)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so each offset in ends falls
        // after a whole character. For "aé/b" the bytes a, C3, A9, /, b give ends {1, 3, 4, 5}.
        if (i == word.size() || (static_cast<unsigned char>(word[i]) & 0xC0) != 0x80)
        {
            ends.push_back(i);
        }
        // No letter is narrower than a pixel: more characters than pixels never fit.
        if (ends.size() > static_cast<size_t>(width))
        {
            break;
        }
    }
    // Binary search for the most characters whose prefix still fits. low starts at 1, so the first
    // character is kept even when it alone is wider than width.
    size_t low = 1; // characters kept: the first always is
    size_t high = ends.size();
    while (low < high)
    {
        // Rounds up so that setting low = middle always makes progress.
        const size_t middle = (low + high + 1) / 2;
        if (lineWidth(word.substr(0, ends[middle - 1])) <= width)
        {
            low = middle;
        }
        else
        {
            high = middle - 1;
        }
    }
    const size_t fits = ends[low - 1];
    // Searches only within the prefix that fits. A separator at offset 0 would leave a one-byte
    // piece, so the cut then falls back to fits. For "/home/user/verylong" fitting 12 bytes, the
    // cut is 11, giving "/home/user/".
    const size_t separator = word.find_last_of("/\\", fits - 1);
    return separator != std::string::npos && separator > 0 ? separator + 1 : fits;
}

// The lines of text wrapped to width (explicit line breaks kept): at spaces, and inside a word
// that is wider than a line on its own (a path, a long number), at its separators first.
std::vector<std::string> wrap(const std::string& text, int width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= yields a final empty line after a trailing newline, and a single empty line for empty
    // text.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t pos = 0;
        while (pos <= paragraph.size())
        {
            size_t space = paragraph.find(' ', pos);
            if (space == std::string::npos)
            {
                space = paragraph.size();
            }
            // Consecutive spaces give empty words, which add a space to the current line.
            std::string word = paragraph.substr(pos, space - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (lineWidth(candidate) <= width)
            {
                line = candidate;
            }
            else
            {
                if (!line.empty())
                {
                    lines.push_back(line);
                }
                // A word wider than a line on its own is cut piece by piece until the rest fits,
                // and that rest starts the next line.
                while (lineWidth(word) > width)
                {
                    const size_t cut = cutOfWord(word, width);
                    lines.push_back(word.substr(0, cut));
                    word.erase(0, cut);
                }
                line = word;
            }
            // Past the last word this reaches size + 1 and ends the paragraph.
            pos = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A modal box over the panel: a message with buttons, optionally a line to type a path into.
class Box
{
  public:
    Box(X11EditorWindow& owner, std::string title, std::string text,
        std::vector<std::string> buttons, MessageIcon icon, bool withField, std::string field = {})
        : mOwner(owner), mTitle(std::move(title)), mButtons(std::move(buttons)), mIcon(icon),
          mWithField(withField), mField(std::move(field))
    {
        // Wrapped once at the fixed text width in layout pixels, before run measures the box.
        mLines = wrap(text, kTextWidth);
    }

    // The button pressed (its index), or -1 when the box was closed without an answer.
    int run()
    {
        const Api& x = mOwner.api();
        Display* display = mOwner.display();
        // Laid out in layout pixels, drawn and placed at the panel's zoom.
        mZoom = mOwner.zoom();
        const int iconRoom = mIcon == MessageIcon::None ? 0 : 44;
        // With an icon this is 16 + 44 + 340 + 16 = 416 layout pixels.
        mWidth = 16 + iconRoom + kTextWidth + 16;
        const int screenW = x.GetDisplayWidth(display, mOwner.connection().screen());
        const int screenH = x.GetDisplayHeight(display, mOwner.connection().screen());
        // The screen's height expressed in layout pixels, so it can be compared with the layout
        // below.
        const int screenRows = LayoutLength(screenH - 1, mZoom) + 1;
        // However long the text, the box stays on the screen with its buttons in view (and its
        // size far inside the protocol's 16 bits): lines past what the screen holds give way
        // to an ellipsis.
        const int around = 16 + (mWithField ? 30 : 0) + 16 + 24 + 12;
        // At zoom 100 on a 1080-high screen, a plain box holds (1080 - 68) / 16 = 63 lines. At
        // least one line always remains.
        const auto room = static_cast<size_t>(std::max(1, (screenRows - around) / 16));
        if (mLines.size() > room)
        {
            mLines.resize(room);
            mLines.back() = "...";
        }
        mHeight = around + static_cast<int>(mLines.size()) * 16;
        int px = 0;
        int py = 0;
        mOwner.panelOrigin(&px, &py);
        // Centred over the panel, as the question belongs to it, and inside the screen.
        const int boxW = ZoomedLength(mWidth, mZoom);
        const int boxH = ZoomedLength(mHeight, mZoom);
        // Centred over the panel, then clamped so the whole box stays on the screen.
        px += (mOwner.panelWidth() - boxW) / 2;
        py += (mOwner.panelHeight() - boxH) / 2;
        px = std::max(0, std::min(px, screenW - boxW));
        py = std::max(0, std::min(py, screenH - boxH));
        mWindow = mOwner.connection().createWindow(0, px, py, boxW, boxH,
                                                   ExposureMask | ButtonPressMask | KeyPressMask |
                                                       StructureNotifyMask);
        x.StoreName(display, mWindow, mTitle.c_str());
        // The window manager is told the box belongs to the editor window.
        x.SetTransientForHint(display, mWindow, mOwner.window());
        // The title bar's close button then arrives as a ClientMessage handled below, rather than
        // the window manager closing the client.
        Atom deleteAtom = x.InternAtom(display, "WM_DELETE_WINDOW", False);
        x.SetWMProtocols(display, mWindow, &deleteAtom, 1);
        x.MapRaised(display, mWindow);
        // Focus can only be given to a viewable window, so the map request must reach the server
        // first.
        x.Sync(display, False);
        x.SetInputFocus(display, mWindow, RevertToParent, CurrentTime);
        int answer = -1;
        bool done = false;
        while (!done && mOwner.isOpen() && !mOwner.modalEnded())
        {
            if (!mOwner.connection().waitForEvent(kWaitMs))
            {
                continue;
            }
            XEvent event;
            x.NextEvent(display, &event);
            if (event.xany.window != mWindow)
            {
                mOwner.handleBackgroundEvent(event);
                continue;
            }
            switch (event.type)
            {
            case Expose:
            case MapNotify:
                // Focus can only go to a window that is shown.
                x.SetInputFocus(display, mWindow, RevertToParent, CurrentTime);
                draw();
                break;
            case ClientMessage:
                // Only WM_DELETE_WINDOW ends the loop; it counts as no answer.
                done = static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom;
                break;
            case DestroyNotify:
                // The window is already gone, so it is zeroed to keep it from being destroyed
                // again below.
                mWindow = 0;
                done = true;
                break;
            case ButtonPress:
                // Hit-testing is done in layout pixels. Each button spans 24 rows, starting 36
                // above the bottom edge.
                for (size_t i = 0; i < mButtons.size(); ++i)
                {
                    const int bx = buttonX(static_cast<int>(i));
                    const int by = mHeight - 36;
                    const int ex = LayoutLength(event.xbutton.x, mZoom);
                    const int ey = LayoutLength(event.xbutton.y, mZoom);
                    if (ex >= bx && ex < bx + kButtonWidth && ey >= by && ey < by + 24)
                    {
                        answer = static_cast<int>(i);
                        done = true;
                    }
                }
                break;
            case KeyPress:
            {
                char buffer[8] = {};
                KeySym sym = 0;
                const int n = x.LookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
                if (sym == XK_Return || sym == XK_KP_Enter)
                {
                    // With a field, focus never moves, so Enter always answers 0, which is OK in
                    // the path box.
                    answer = mFocus;
                    done = true;
                }
                else if (sym == XK_Escape)
                {
                    // Escape answers the last button: No for Yes/No, Cancel in the path box, OK in
                    // a box with a single button.
                    answer = static_cast<int>(mButtons.size()) - 1;
                    done = true;
                }
                else if ((sym == XK_Left || sym == XK_Right || sym == XK_Tab) && !mWithField)
                {
                    mFocus = (mFocus + 1) % static_cast<int>(mButtons.size());
                    draw();
                }
                else if (mWithField && sym == XK_BackSpace && !mField.empty())
                {
                    // Whole UTF-8 characters go.
                    do
                    {
                        mField.pop_back();
                    } while (!mField.empty() &&
                             (static_cast<unsigned char>(mField.back()) & 0xc0) == 0x80);
                    draw();
                }
                else if (mWithField && n > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20 &&
                         buffer[0] != 0x7f)
                {
                    mField.append(buffer, static_cast<size_t>(n));
                    draw();
                }
                break;
            }
            default:
                break;
            }
        }
        // Skipped when the window was already destroyed or the editor's connection has closed.
        if (mWindow != 0 && mOwner.isOpen())
        {
            x.DestroyWindow(display, mWindow);
            x.Flush(display);
        }
        return answer;
    }

    const std::string& field() const { return mField; }

  private:
    static constexpr int kTextWidth = 340;
    static constexpr int kButtonWidth = 76;

    // Buttons are right-aligned, 8 apart. With two buttons in a 416-wide box, they start at 244
    // and 328, and the last ends at 404, 12 from the edge.
    int buttonX(int i) const
    {
        const int n = static_cast<int>(mButtons.size());
        return mWidth - 12 - (n - i) * (kButtonWidth + 8) + 8;
    }

    void draw()
    {
        Canvas canvas;
        canvas.zoom = mZoom;
        canvas.resize(mWidth, mHeight, kBoard);
        canvas.frame(0, 0, mWidth, mHeight, kEdge);
        int textX = 16;
        if (mIcon != MessageIcon::None)
        {
            // One fill for each icon kind; the last branch covers every kind that is neither Error
            // nor Information.
            const uint32_t disc = mIcon == MessageIcon::Error         ? 0xffc83c3cu
                                  : mIcon == MessageIcon::Information ? 0xff3c78c8u
                                                                      : 0xff3ca064u;
            // A disc of radius 14 with the sign in it.
            canvas.disc(30.5, 30.5, 14.0, disc);
            const char* sign = mIcon == MessageIcon::Error         ? "!"
                               : mIcon == MessageIcon::Information ? "i"
                                                                   : "?";
            // The sign is centred on x 30, the disc's centre, at text size 18.
            canvas.text(sign, 30 - TextWidth(sign, 18, canvas.zoom) / 2, 21, 0xffffffffu, 18);
            textX += 44;
        }
        int y = 16;
        for (const std::string& line : mLines)
        {
            drawLine(canvas, line, textX, y, kLettering);
            y += 16;
        }
        if (mWithField)
        {
            canvas.fill(textX, y + 4, kTextWidth, 22, 0xffffffffu);
            const int width = TextWidth(mField, 12, mZoom);
            // The end of a long path stays in view.
            const int shift = std::max(0, width - (kTextWidth - 8));
            canvas.text(mField, textX + 4 - shift, y + 8, 0xff000000u);
            canvas.verticalRule(textX + 4 + width - shift, y + 7, 15, 0xff000000u);
        }
        for (size_t i = 0; i < mButtons.size(); ++i)
        {
            const int bx = buttonX(static_cast<int>(i));
            const int by = mHeight - 36;
            canvas.fill(bx, by, kButtonWidth, 24,
                        static_cast<int>(i) == mFocus ? kHighlight : 0xff46464au);
            canvas.frame(bx, by, kButtonWidth, 24, kEdge);
            const int tw = TextWidth(mButtons[i], 12, mZoom);
            canvas.text(mButtons[i], bx + (kButtonWidth - tw) / 2, by + 5, kLettering);
        }
        mOwner.put(mWindow, canvas);
    }

    X11EditorWindow& mOwner;
    std::string mTitle;
    std::vector<std::string> mLines;
    std::vector<std::string> mButtons;
    MessageIcon mIcon;
    bool mWithField;
    std::string mField;
    Window mWindow = 0;
    int mZoom = 100;
    int mWidth = 0; // layout pixels
    int mHeight = 0;
    int mFocus = 0;
};

// The full path of a program found on PATH, or empty.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // Used only when PATH is unset.
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
        {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        // Empty and relative entries are skipped, so the current directory is never searched.
        if (!folder.empty() && folder.front() == '/')
        {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// stat follows symbolic links, so a link to a folder counts as a folder here and in exists.
bool isFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

// Compares case-insensitively from the end, so "Notes.TXT" matches "txt". A path of just ".txt"
// matches too.
bool hasExtension(const std::string& path, const std::string& extension)
{
    const std::string dotted = "." + extension;
    if (path.size() < dotted.size())
    {
        return false;
    }
    return std::equal(dotted.rbegin(), dotted.rend(), path.rbegin(),
                      [](char a, char b)
                      {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Drops every space, dot and star wherever it appears, turning "*.txt" into "txt".
std::string trimmedExtension(const std::string& extension)
{
    std::string out;
    for (const char c : extension)
    {
        if (c != ' ' && c != '.' && c != '*')
        {
            out += c;
        }
    }
    return out;
}
} // namespace

// x and y are relative to the panel and are moved into screen coordinates. With no window, a
// closed window or no items, the call returns an empty choice without showing anything.
MenuChoice X11EditorWindow::popUpMenu(const std::vector<MenuItem>& items, int x, int y)
{
    if (mWindow == 0 || mWindowGone || items.empty())
    {
        return {};
    }
    if (mEntry)
    {
        // An entry in progress is ended before the menu takes the keyboard grab.
        endEntry(true);
    }
    int px = 0;
    int py = 0;
    panelOrigin(&px, &py);
    MenuSession session(*this);
    return session.run(items, px + x, py + y);
}

MessageAnswer X11EditorWindow::messageBox(const MessageBoxRequest& request)
{
    const bool yesNo = request.buttons == MessageButtons::YesNo;
    if (mWindow == 0 || mWindowGone)
    {
        // With no window to show on, the answer is No for a question and Ok otherwise.
        return yesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    std::vector<std::string> buttons =
        yesNo ? std::vector<std::string>{"Yes", "No"} : std::vector<std::string>{"OK"};
    Box box(*this, request.title, request.text, buttons, request.icon, false);
    const int answer = box.run();
    if (!yesNo)
    {
        return MessageAnswer::Ok;
    }
    // Closing the box without answering, which gives -1, counts as No.
    return answer == 0 ? MessageAnswer::Yes : MessageAnswer::No;
}

// Spawns argv[0] as a full path, since posix_spawn does not search PATH, with its standard output
// on a pipe. It collects that output while still serving the editor's X events. ran is set only
// once the spawn has succeeded.
std::string X11EditorWindow::runDialogProgram(const std::vector<std::string>& argv, bool* ran)
{
    *ran = false;
    int out[2];
    if (pipe(out) != 0)
    {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv)
    {
        // posix_spawn takes non-const pointers but does not modify the strings; argv outlives the
        // call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0)
    {
        ::close(out[0]);
        return {};
    }
    *ran = true;
    // The panel keeps being drawn while the dialog is up.
    std::string text;
    for (;;)
    {
        if (modalEnded())
        {
            // The loop stops reading, but waitpid below still reaps the child.
            kill(pid, SIGTERM); // the editor is closing: the dialog goes with it
            break;
        }
        // Waits on both the pipe and the X connection, so panel events are handled while the
        // dialog is up.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {api().GetConnectionNumber(display()), POLLIN, 0}};
        if (poll(fds, 2, kWaitMs) < 0 && errno != EINTR)
        {
            break;
        }
        // Drains every queued event, including ones Xlib has already read and that poll would not
        // report.
        while (api().Pending(display()) > 0)
        {
            XEvent event;
            api().NextEvent(display(), &event);
            handleBackgroundEvent(event);
        }
        // POLLHUP is included so the read returns 0 when the child exits, which ends the loop.
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0)
        {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
            {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return {}; // cancelled
    }
    // The dialog's trailing line ending is removed, leaving only the path.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
        text.pop_back();
    }
    return text;
}

std::string X11EditorWindow::pathBox(const FileDialogRequest& request, const std::string& start)
{
    const std::string prompt = request.save ? "Save as (full path):" : "Open (full path):";
    Box box(*this, request.title, prompt, {"OK", "Cancel"}, MessageIcon::None, true, start);
    // Only OK, index 0, returns the typed path. Cancel and closing the box give an empty string.
    return box.run() == 0 ? box.field() : std::string();
}

std::string X11EditorWindow::fileDialog(const FileDialogRequest& request)
{
    if (mWindow == 0 || mWindowGone)
    {
        return {};
    }
    std::string folder = request.startFolder;
    // Falls back to HOME, or / when HOME is unset, and to its Desktop folder when that exists.
    if (folder.empty() || !isFolder(folder))
    {
        const char* home = std::getenv("HOME");
        folder = home != nullptr ? home : "/";
        if (isFolder(folder + "/Desktop"))
        {
            folder += "/Desktop";
        }
    }
    const std::string extension = trimmedExtension(request.extension);
    // With an empty default name, this is the folder followed by "/".
    const std::string start = folder + "/" + request.defaultName;
    std::string chosen;
    bool ran = false;
    bool asked = false; // the dialog asked about overwriting itself
    // zenity is tried first; kdialog only when zenity is not on PATH.
    if (const std::string zenity = findProgram("zenity"); !zenity.empty())
    {
        std::vector<std::string> argv{zenity, "--file-selection", "--title=" + request.title,
                                      "--filename=" + start};
        if (request.save)
        {
            argv.emplace_back("--save");
            if (request.askBeforeOverwrite)
            {
                // zenity then asks about overwriting itself, so the question is not repeated
                // below.
                argv.emplace_back("--confirm-overwrite");
                asked = true;
            }
        }
        if (!extension.empty())
        {
            argv.push_back("--file-filter=*." + extension);
        }
        chosen = runDialogProgram(argv, &ran);
    }
    else if (const std::string kdialog = findProgram("kdialog"); !kdialog.empty())
    {
        // kdialog takes the title, mode, start path and filter as separate arguments.
        std::vector<std::string> argv{kdialog, "--title", request.title,
                                      request.save ? "--getsavefilename" : "--getopenfilename",
                                      start};
        if (!extension.empty())
        {
            argv.push_back("*." + extension);
        }
        chosen = runDialogProgram(argv, &ran);
    }
    // Neither program was found, or spawning it failed, so our own path box is used instead.
    if (!ran)
    {
        chosen = pathBox(request, start);
        // An open request must name an existing file; otherwise an error box is shown and nothing
        // is returned.
        if (!request.save && !chosen.empty() && !exists(chosen))
        {
            MessageBoxRequest missing;
            missing.title = request.title;
            missing.text = "The file " + chosen + " does not exist.";
            missing.icon = MessageIcon::Error;
            messageBox(missing);
            return {};
        }
    }
    if (chosen.empty())
    {
        return {};
    }
    if (request.save && !extension.empty() && !hasExtension(chosen, extension))
    {
        chosen += "." + extension;
        asked = false; // the dialog asked about a different name
    }
    // Asked here when the dialog did not ask, or when it asked about the name before the extension
    // was added.
    if (request.save && request.askBeforeOverwrite && !asked && exists(chosen))
    {
        MessageBoxRequest question;
        question.title = request.title;
        question.text = chosen + " already exists.\nDo you want to replace it?";
        question.buttons = MessageButtons::YesNo;
        question.icon = MessageIcon::Question;
        if (messageBox(question) != MessageAnswer::Yes)
        {
            return {};
        }
    }
    return chosen;
}

bool X11EditorWindow::openWebAddress(const std::string& address)
{
    if (!IsWebAddress(address))
    {
        return false;
    }
    const std::string opener = findProgram("xdg-open");
    if (opener.empty())
    {
        return false;
    }
    // The child gets the bare name as argv[0], while the full path found on PATH is what gets run.
    char* args[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opener.c_str(), nullptr, nullptr, args, environ) != 0)
    {
        return false;
    }
    // The pid is recorded in mChildren rather than waited for, so the call returns at once.
    mChildren.push_back(pid);
    return true;
}
} // namespace platform::x11
