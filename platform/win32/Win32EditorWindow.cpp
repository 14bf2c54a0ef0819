// The editor's window on Windows: a child of the host's window, showing a copy of the panel's
// raster, with pop-up menus, an edit control for text entry, the common file dialogs, message
// boxes and the shell for web addresses.
//
// The host's message loop calls the window procedure whenever it likes, also from inside our
// own modal loops (menus, dialogs, message boxes). So the procedure only records input; the
// editor hears of it from pumpEvents, called from the host's idle, and never while its own
// code is running. Painting is answered at once from the copy of the raster.

#include <windows.h>
#include <windowsx.h>

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/EditorWindow.h"
#include "platform/UserInterface.h"
#include "platform/win32/FileDialogFilter.h"
#include "platform/win32/WideText.h"

namespace platform
{
namespace
{
// Posted by endTextEntry; handle then destroys the box and queues a TextEntryEnded event.
constexpr UINT kMsgEndTextEntry = WM_APP + 1;
// Posted from any thread: end the menu, message box or file dialog that is up.
constexpr UINT kMsgDismissModal = WM_APP + 2;
constexpr int kEditId = 1001;

// The module holding this code, found from the address of thisModule itself without adding a
// reference, so the class and the child windows belong to the library rather than the host's
// executable.
HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Drops the alpha byte and repacks 0xAARRGGBB as a COLORREF; e.g. 0xFF336699 gives red 0x33, green
// 0x66, blue 0x99.
COLORREF toColorRef(uint32_t argb)
{
    return RGB((argb >> 16) & 0xffu, (argb >> 8) & 0xffu, argb & 0xffu);
}

// A menu text shown as written: '&' would otherwise underline the next letter.
std::wstring menuText(const std::string& text)
{
    std::wstring out;
    for (wchar_t c : ToWide(text))
    {
        out += c;
        // The ampersand is doubled: "Save & Close" becomes "Save && Close", which the menu draws
        // with a single '&'.
        if (c == L'&')
        {
            out += L'&';
        }
    }
    return out;
}

// One input recorded by handle and replayed by deliver. dx and dy are used only for Drag, delta
// only for Wheel and key only for Key, where x and y carry the last pointer position.
struct QueuedEvent
{
    enum class Kind
    {
        Down,
        Up,
        Move,
        Drag,
        DoubleClick,
        Wheel,
        Key,
        Out,
        TextEntryEnded
    };
    Kind kind = Kind::Move;
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int delta = 0;
    int32_t key = 0;
    InputModifiers mods;
};

// Plays both roles: the window the host embeds, and the menus, boxes and dialogs the editor asks
// for, all owned by mHwnd.
class Win32EditorWindow final : public EditorWindow, public UserInterface
{
  public:
    Win32EditorWindow() = default;
    // Destruction goes through close, which takes down the window, the edit box, the GDI objects
    // and the window class.
    ~Win32EditorWindow() override { close(); }
    Win32EditorWindow(const Win32EditorWindow&) = delete;
    Win32EditorWindow& operator=(const Win32EditorWindow&) = delete;

    // Any earlier window is closed first, so open may be called again; the class is registered
    // once per object and kept until close.
    bool open(void* parent, int width, int height, EditorEventSink* sink) override
    {
        close();
        if (width <= 0 || height <= 0 || !sink)
        {
            return false;
        }
        if (!registerClass())
        {
            return false;
        }
        mWidth = width;
        mHeight = height;
        // The copy starts opaque black until present fills it.
        mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
        // With a parent the window is a borderless child at the parent's origin; without one it
        // becomes a captioned top-level window placed by the system. WS_CLIPCHILDREN keeps
        // painting out of the edit box.
        const DWORD style =
            parent ? (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN)
                   : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN);
        RECT frame{0, 0, width, height};
        // Grows the rectangle by the frame, so the client area that present and the events use is
        // exactly width by height.
        AdjustWindowRect(&frame, style, FALSE);
        mSink = sink;
        // this travels as the creation parameter; windowProc stores it on WM_NCCREATE so later
        // messages find the object.
        mHwnd = CreateWindowExW(0, mClassName.c_str(), L"", style, parent ? 0 : CW_USEDEFAULT,
                                parent ? 0 : CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, static_cast<HWND>(parent), nullptr,
                                thisModule(), this);
        if (!mHwnd)
        {
            mSink = nullptr;
            return false;
        }
        // A new window starts undismissed, so dialogs may be shown again after an earlier
        // dismissal.
        mDismissed.store(false);
        mDismissTarget.store(mHwnd);
        return true;
    }

    void close() override
    {
        // From here on dismissModal no longer posts to this window.
        mDismissTarget.store(nullptr);
        // Any open or pending text entry is reported to its sink before the window goes.
        cancelTextEntry();
        if (mHwnd && IsWindow(mHwnd))
        {
            HWND hwnd = mHwnd;
            // WM_DESTROY runs inside this call, and handle already clears mHwnd and the user data
            // there.
            DestroyWindow(hwnd);
        }
        mHwnd = nullptr;
        mSink = nullptr;
        // Events not yet pumped are dropped along with the sink they were meant for.
        mEvents.clear();
        mButtonDown = false;
        if (mEntryFont)
        {
            DeleteObject(mEntryFont);
            mEntryFont = nullptr;
        }
        if (mEntryBrush)
        {
            DeleteObject(mEntryBrush);
            mEntryBrush = nullptr;
        }
        // The class is per object, so it goes with the window; a later open registers it anew.
        if (mClassAtom)
        {
            UnregisterClassW(mClassName.c_str(), thisModule());
            mClassAtom = 0;
        }
    }

    bool isOpen() const override { return mHwnd != nullptr; }

    void* nativeHandle() const override { return mHwnd; }

    // Copies each rectangle of raster into mPixels and draws it at once; WM_PAINT later redraws
    // from the same copy. Rectangles are cut to both the raster's size and the window's, so the
    // two sizes may differ.
    void present(const RasterView& raster, const PixelRect* rects, int count) override
    {
        if (!mHwnd || !raster.pixels || !rects)
        {
            return;
        }
        HDC dc = GetDC(mHwnd);
        for (int i = 0; i < count; ++i)
        {
            PixelRect r = rects[i];
            r.left = std::max(r.left, 0);
            r.top = std::max(r.top, 0);
            r.right = std::min({r.right, raster.width, mWidth});
            r.bottom = std::min({r.bottom, raster.height, mHeight});
            if (r.left >= r.right || r.top >= r.bottom)
            {
                continue;
            }
            for (int y = r.top; y < r.bottom; ++y)
            {
                // Row y of the rectangle: the destination starts at y * mWidth + left, the source
                // at y * stride + left; e.g. y 10, left 5 and mWidth 400 write from index 4005.
                std::memcpy(&mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) +
                                     static_cast<size_t>(r.left)],
                            raster.pixels +
                                static_cast<size_t>(y) * static_cast<size_t>(raster.stride) +
                                static_cast<size_t>(r.left),
                            static_cast<size_t>(r.right - r.left) * sizeof(uint32_t));
            }
            // Without a device context the copy is still updated, so the next paint shows it.
            if (dc)
            {
                blit(dc, r.left, r.top, r.right, r.bottom);
            }
        }
        if (dc)
        {
            ReleaseDC(mHwnd, dc);
        }
    }

    // The copy is reset to black, so the editor must present again to fill it. The frame comes
    // from the window's current style, so a child stays frameless.
    bool resize(int width, int height) override
    {
        if (!mHwnd || !IsWindow(mHwnd) || width <= 0 || height <= 0)
        {
            return false;
        }
        mWidth = width;
        mHeight = height;
        mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(mHwnd, GWL_STYLE));
        RECT frame{0, 0, width, height};
        AdjustWindowRect(&frame, style, FALSE);
        return SetWindowPos(mHwnd, nullptr, 0, 0, frame.right - frame.left,
                            frame.bottom - frame.top,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
    }

    void pumpEvents() override
    {
        // The sink may close the window (and so clear the queue) from any event.
        while (mSink && !mEvents.empty())
        {
            // Copied and popped before delivery, because the sink may close the window and clear
            // mEvents, which would invalidate a reference.
            const QueuedEvent e = mEvents.front();
            mEvents.pop_front();
            deliver(e);
        }
    }

    UserInterface& userInterface() override { return *this; }

    // [any thread] The system's menus and boxes can only be ended on their own thread: the
    // window's procedure, which their loops go on dispatching to, ends them there.
    void dismissModal() override
    {
        // The flag is set before posting, so a menu or dialog not yet shown is refused: popUpMenu,
        // messageBox and fileDialog check it first.
        mDismissed.store(true);
        if (const HWND target = mDismissTarget.load())
        {
            PostMessageW(target, kMsgDismissModal, 0, 0);
        }
    }

    // The user interface -----------------------------------------------------------------

    MenuChoice popUpMenu(const std::vector<MenuItem>& items, int x, int y) override
    {
        MenuChoice choice;
        // A dismissal already requested returns an empty choice without showing anything.
        if (!mHwnd || items.empty() || mDismissed.load())
        {
            return choice;
        }
        // paths[n - 1] holds the index path of the item with command id n; buildMenu fills it
        // depth first.
        std::vector<std::vector<int>> paths;
        std::vector<int> prefix;
        HMENU menu = buildMenu(items, prefix, paths);
        if (!menu)
        {
            return choice;
        }
        POINT at{x, y};
        ClientToScreen(mHwnd, &at);
        // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; 0 means
        // nothing was chosen, including when endModal ended the menu.
        const BOOL command = TrackPopupMenu(
            menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
            at.x, at.y, 0, mHwnd, nullptr);
        DestroyMenu(menu);
        // Ids start at 1; e.g. id 3 returns paths[2], a path such as {1, 0} for the first entry of
        // the second item's submenu.
        if (command > 0 && static_cast<size_t>(command) <= paths.size())
        {
            choice.path = paths[static_cast<size_t>(command) - 1];
        }
        return choice;
    }

    bool beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink) override
    {
        if (!mHwnd || !sink)
        {
            return false;
        }
        // Any earlier entry is ended first, reported as cancelled or with its pending result.
        cancelTextEntry();
        const PixelRect& r = request.rect;
        // The box is a child of the editor window placed over request.rect, at least one pixel
        // each way.
        mEntryEdit = CreateWindowExW(
            0, L"EDIT", ToWide(request.text).c_str(),
            WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT, r.left, r.top,
            std::max(r.right - r.left, 1), std::max(r.bottom - r.top, 1), mHwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), thisModule(), nullptr);
        if (!mEntryEdit)
        {
            return false;
        }
        mEntrySink = sink;
        mEntryEnding = false;
        // Empty allows every character; otherwise editProc refuses printable characters not in
        // this set.
        mEntryAllowed = ToWide(request.allowedCharacters);
        mEntryTextColor = toColorRef(request.textColor);
        mEntryBackground = toColorRef(request.backgroundColor);
        // The brush and font are kept until the next entry or close; WM_CTLCOLOREDIT hands the
        // brush to the box.
        if (mEntryBrush)
        {
            DeleteObject(mEntryBrush);
        }
        mEntryBrush = CreateSolidBrush(mEntryBackground);
        if (mEntryFont)
        {
            DeleteObject(mEntryFont);
        }
        // spec is zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name stays
        // terminated.
        LOGFONTW spec{};
        // A positive lfHeight asks for the cell height in pixels.
        spec.lfHeight = std::max(request.fontSize, 1);
        spec.lfWeight = FW_NORMAL;
        spec.lfCharSet = DEFAULT_CHARSET;
        spec.lfQuality = ANTIALIASED_QUALITY;
        wcsncpy(spec.lfFaceName, ToWide(request.fontName).c_str(), LF_FACESIZE - 1);
        mEntryFont = CreateFontIndirectW(&spec);
        if (mEntryFont)
        {
            SendMessageW(mEntryEdit, WM_SETFONT, reinterpret_cast<WPARAM>(mEntryFont), FALSE);
        }
        // Zero or less leaves the control's own limit.
        if (request.maxLength > 0)
        {
            SendMessageW(mEntryEdit, EM_SETLIMITTEXT, static_cast<WPARAM>(request.maxLength), 0);
        }
        // The object pointer goes into the box's user data before subclassing, so editProc finds
        // it from its first message.
        SetWindowLongPtrW(mEntryEdit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        mEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            mEntryEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32EditorWindow::editProc)));
        SetFocus(mEntryEdit);
        // Selects the whole text, so typing replaces it.
        SendMessageW(mEntryEdit, EM_SETSEL, 0, -1);
        return true;
    }

    void cancelTextEntry() override
    {
        // Fields are cleared before the sink is called, so the object is consistent whatever the
        // callback does.
        TextEntrySink* sink = mEntrySink;
        // An ending already recorded (Enter, focus lost) but not yet delivered wins.
        if (mEntryResultPending)
        {
            mEntryResultPending = false;
            // The queued TextEntryEnded is no longer needed, because the result is delivered here.
            removeQueuedEntryEnd();
            destroyEdit();
            mEntrySink = nullptr;
            if (sink)
            {
                sink->onTextEntryEnded(mEntryConfirmed, mEntryResult);
            }
            return;
        }
        if (!mEntryEdit)
        {
            return;
        }
        // An entry still open is cancelled: the sink gets false with the box's current text.
        const std::string text = editText();
        destroyEdit();
        mEntrySink = nullptr;
        if (sink)
        {
            sink->onTextEntryEnded(false, text);
        }
    }

    // Counts as open while a recorded ending still waits in the queue.
    bool isTextEntryOpen() const override { return mEntryEdit != nullptr || mEntryResultPending; }

    MessageAnswer messageBox(const MessageBoxRequest& request) override
    {
        UINT type = request.buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
        switch (request.icon)
        {
        case MessageIcon::Information:
            type |= MB_ICONINFORMATION;
            break;
        case MessageIcon::Error:
            type |= MB_ICONERROR;
            break;
        case MessageIcon::Question:
            type |= MB_ICONQUESTION;
            break;
        case MessageIcon::None:
            break;
        }
        // Without a window, or after a dismissal, nothing is shown and the negative answer is
        // given: No for yes/no, Ok otherwise.
        if (!mHwnd || mDismissed.load())
        {
            return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        }
        // A dismissal while the box is up clicks IDNO or IDOK, so it reads as the same negative
        // answer.
        const int answer = runDialog(request.buttons == MessageButtons::YesNo ? IDNO : IDOK,
                                     [&] {
                                         return MessageBoxW(mHwnd, ToWide(request.text).c_str(),
                                                            ToWide(request.title).c_str(), type);
                                     });
        // Any other result, IDNO or 0 on failure, maps to No.
        switch (answer)
        {
        case IDOK:
            return MessageAnswer::Ok;
        case IDYES:
            return MessageAnswer::Yes;
        default:
            return MessageAnswer::No;
        }
    }

    std::string fileDialog(const FileDialogRequest& request) override
    {
        if (!mHwnd || mDismissed.load())
        {
            return {};
        }
        const std::wstring extension = PlainExtension(request.extension);
        const std::wstring filter = DialogFilter(request.extension);

        std::wstring folder = ToWide(request.startFolder);
        // With no start folder the dialog opens on the user's desktop; if that lookup fails, the
        // dialog picks its own folder.
        if (folder.empty())
        {
            wchar_t desktop[MAX_PATH] = {};
            if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)))
            {
                folder = desktop;
            }
        }
        // The buffer carries the default name in and the chosen path out; the default is cut short
        // enough to leave a terminator.
        std::vector<wchar_t> name(32768, L'\0');
        const std::wstring start = ToWide(request.defaultName);
        std::copy_n(start.begin(), std::min(start.size(), name.size() - 1), name.begin());
        const std::wstring title = ToWide(request.title);

        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = mHwnd;
        dialog.lpstrFilter = filter.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = static_cast<DWORD>(name.size());
        dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
        // The extension is appended when the user types a name without one.
        dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        // The host's current folder stays where it was.
        dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        BOOL ok = FALSE;
        if (request.save)
        {
            if (request.askBeforeOverwrite)
            {
                dialog.Flags |= OFN_OVERWRITEPROMPT;
            }
            // Cancel, failure or a dismissal, which clicks IDCANCEL, all end with an empty string.
            ok = runDialog(IDCANCEL, [&] { return GetSaveFileNameW(&dialog); });
        }
        else
        {
            // Opening needs an existing file; saving only needs an existing folder.
            dialog.Flags |= OFN_FILEMUSTEXIST;
            ok = runDialog(IDCANCEL, [&] { return GetOpenFileNameW(&dialog); });
        }
        return ok ? ToUtf8(name.data()) : std::string();
    }

    bool openWebAddress(const std::string& address) override
    {
        // Only addresses that IsWebAddress accepts reach the shell.
        if (!IsWebAddress(address))
        {
            return false;
        }
        const HINSTANCE result =
            ShellExecuteW(mHwnd, L"open", ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success with a value above 32; lower values are error codes.
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

  private:
    // Runs a system dialog (message box, file dialog); a dismissal meanwhile answers it with
    // `dismissAnswer`.
    template <typename Show> int runDialog(int dismissAnswer, Show&& show)
    {
        // The outer state is saved and restored, so a dialog opened from inside another keeps each
        // one's dismissal answer.
        const bool outerInDialog = mInDialog;
        const int outerAnswer = mDialogDismissAnswer;
        mInDialog = true;
        mDialogDismissAnswer = dismissAnswer;
        const int result = static_cast<int>(show());
        mInDialog = outerInDialog;
        mDialogDismissAnswer = outerAnswer;
        return result;
    }

    struct DialogSearch
    {
        // The owner to match; found gets the first match or stays null.
        HWND owner;
        HWND found;
    };

    // A window enumeration callback: the system calls it with its own calling convention
    // (stdcall on 32-bit Windows), which a lambda cannot take.
    static BOOL CALLBACK findOwnedDialog(HWND window, LPARAM data)
    {
        auto* search = reinterpret_cast<DialogSearch*>(data);
        wchar_t name[16] = {};
        if (GetWindow(window, GW_OWNER) == search->owner && IsWindowEnabled(window) &&
            GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0)
        {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }

    // [UI thread, from inside the menu's or dialog's own loop] Ends whatever is up.
    void endModal()
    {
        // Menus are ended unconditionally; a dialog is sought only while runDialog has one up.
        EndMenu();
        if (!mInDialog)
        {
            return;
        }
        // The dialog runDialog shows: a dialog window of this thread owned by our top-level
        // window (the system makes the top-level window the owner of a child's dialogs).
        DialogSearch search{GetAncestor(mHwnd, GA_ROOT), nullptr};
        EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found)
        {
            // The dialog is told its dismissal button was clicked: IDCANCEL closes a file dialog
            // as cancelled, and IDNO or IDOK closes a message box.
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(mDialogDismissAnswer, BN_CLICKED), 0);
        }
    }

    bool registerClass()
    {
        if (mClassAtom)
        {
            return true;
        }
        // One class per window object: two copies of the library (or two instances) in one
        // host never share a procedure that one of them might unload.
        wchar_t name[64];
        // The name embeds the object's address, so each object registers its own class.
        swprintf(name, 64, L"VantrelPanel%p", static_cast<void*>(this));
        mClassName = name;
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        // CS_DBLCLKS makes the system send the double-click messages that handle turns into
        // DoubleClick and Down events.
        cls.style = CS_DBLCLKS;
        cls.lpfnWndProc = &Win32EditorWindow::windowProc;
        cls.hInstance = thisModule();
        cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        cls.lpszClassName = mClassName.c_str();
        mClassAtom = RegisterClassExW(&cls);
        return mClassAtom != 0;
    }

    void blit(HDC dc, int left, int top, int right, int bottom)
    {
        // A DIB of just these rows, so the source rectangle starts at its first row whichever
        // way a driver counts rows.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = mWidth;
        // A negative height makes the DIB top-down, so its first row is mPixels row top; e.g. rows
        // 20 to 30 give a 10-row DIB read from source y 0.
        info.bmiHeader.biHeight = -(bottom - top);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // Rows are full width, so the source x is left; the bits pointer starts at row top of
        // mPixels.
        StretchDIBits(dc, left, top, right - left, bottom - top, left, 0, right - left,
                      bottom - top,
                      mPixels.data() + static_cast<size_t>(top) * static_cast<size_t>(mWidth),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }

    HMENU buildMenu(const std::vector<MenuItem>& items, std::vector<int>& prefix,
                    std::vector<std::vector<int>>& paths)
    {
        // prefix holds the index path of the item being added. Each leaf appends a copy to paths
        // and takes paths.size() as its id, so ids run 1, 2, 3 in depth-first order. Separators
        // get no id, and a submenu whose menu cannot be created is left out.
        HMENU menu = CreatePopupMenu();
        if (!menu)
        {
            return nullptr;
        }
        for (size_t i = 0; i < items.size(); ++i)
        {
            const MenuItem& item = items[i];
            prefix.push_back(static_cast<int>(i));
            if (item.separator)
            {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            }
            else
            {
                UINT flags = MF_STRING;
                flags |= item.checked ? MF_CHECKED : MF_UNCHECKED;
                flags |= item.enabled ? MF_ENABLED : MF_GRAYED;
                const std::wstring text = menuText(item.text);
                if (!item.submenu.empty())
                {
                    HMENU sub = buildMenu(item.submenu, prefix, paths);
                    if (sub)
                    {
                        AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                                    text.c_str());
                    }
                }
                else
                {
                    paths.push_back(prefix);
                    AppendMenuW(menu, flags, paths.size(), text.c_str());
                }
            }
            prefix.pop_back();
        }
        return menu;
    }

    static InputModifiers modifiers(WPARAM keys)
    {
        InputModifiers mods;
        mods.left = (keys & MK_LBUTTON) != 0;
        mods.right = (keys & MK_RBUTTON) != 0;
        mods.middle = (keys & MK_MBUTTON) != 0;
        mods.shift = (keys & MK_SHIFT) != 0;
        mods.control = (keys & MK_CONTROL) != 0;
        mods.alt = GetKeyState(VK_MENU) < 0;
        return mods;
    }

    void queue(QueuedEvent::Kind kind, int x, int y, const InputModifiers& mods)
    {
        QueuedEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.mods = mods;
        mEvents.push_back(e);
    }

    void deliver(const QueuedEvent& e)
    {
        // Called only from pumpEvents, while mSink is set.
        switch (e.kind)
        {
        case QueuedEvent::Kind::Down:
            mSink->onMouseDown(e.x, e.y, e.mods);
            break;
        case QueuedEvent::Kind::Up:
            mSink->onMouseUp(e.x, e.y, e.mods);
            break;
        case QueuedEvent::Kind::Move:
            mSink->onMouseMove(e.x, e.y, e.mods);
            break;
        case QueuedEvent::Kind::Drag:
            mSink->onMouseDrag(e.x, e.y, e.dx, e.dy, e.mods);
            break;
        case QueuedEvent::Kind::DoubleClick:
            mSink->onMouseDoubleClick(e.x, e.y, e.mods);
            break;
        case QueuedEvent::Kind::Wheel:
            mSink->onMouseWheel(e.x, e.y, e.mods, e.delta);
            break;
        case QueuedEvent::Kind::Key:
            mSink->onKeyDown(e.x, e.y, e.key);
            break;
        case QueuedEvent::Kind::Out:
            mSink->onMouseOut();
            break;
        case QueuedEvent::Kind::TextEntryEnded:
            // Only if the ending is still pending; cancelTextEntry may already have delivered it.
            if (mEntryResultPending)
            {
                mEntryResultPending = false;
                // The sink is cleared before the callback, so a sink set during the callback is
                // kept.
                TextEntrySink* sink = mEntrySink;
                mEntrySink = nullptr;
                if (sink)
                {
                    sink->onTextEntryEnded(mEntryConfirmed, mEntryResult);
                }
            }
            break;
        }
    }

    void removeQueuedEntryEnd()
    {
        mEvents.erase(std::remove_if(mEvents.begin(), mEvents.end(),
                                     [](const QueuedEvent& e)
                                     { return e.kind == QueuedEvent::Kind::TextEntryEnded; }),
                      mEvents.end());
    }

    std::string editText() const
    {
        if (!mEntryEdit)
        {
            return {};
        }
        const int length = GetWindowTextLengthW(mEntryEdit);
        // One slot beyond the length holds the terminator; a negative length counts as zero.
        std::vector<wchar_t> text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
        GetWindowTextW(mEntryEdit, text.data(), static_cast<int>(text.size()));
        return ToUtf8(text.data());
    }

    void destroyEdit()
    {
        HWND edit = mEntryEdit;
        mEntryEdit = nullptr;
        mEntryEnding = true; // the focus leaving a dying box is no confirmation
        if (edit && IsWindow(edit))
        {
            // The original procedure is restored before destruction, so the box's last messages,
            // WM_KILLFOCUS among them, no longer reach editProc.
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mEditProc));
            DestroyWindow(edit);
        }
        // Focus returns to the editor window only if destroying the box left no focus anywhere.
        if (mHwnd && GetFocus() == nullptr)
        {
            SetFocus(mHwnd);
        }
    }

    // Records the end of the entry now (the box's text as it is) and takes the box down from
    // the window's own procedure, after the edit control has finished with this message.
    void endTextEntry(bool confirmed, bool byFocus)
    {
        // Only the first ending counts; the focus loss caused by destroying the box later is
        // ignored.
        if (mEntryEnding || !mEntryEdit)
        {
            return;
        }
        mEntryEnding = true;
        mEntryEndedByFocus = byFocus;
        mEntryConfirmed = confirmed;
        // The text is taken now, while the box still exists.
        mEntryResult = editText();
        mEntryResultPending = true;
        PostMessageW(mHwnd, kMsgEndTextEntry, 0, 0);
    }

    static LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<Win32EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Without an owner or a saved procedure there is nothing to forward to, so default
        // handling is used.
        if (!self || !self->mEditProc)
        {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        switch (message)
        {
        case WM_GETDLGCODE:
            // Asking for all keys lets Enter and Escape reach WM_KEYDOWN here even when the host's
            // window runs as a dialog.
            return DLGC_WANTALLKEYS |
                   CallWindowProcW(self->mEditProc, hwnd, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN)
            {
                self->endTextEntry(true, false);
                return 0;
            }
            if (wParam == VK_ESCAPE)
            {
                self->endTextEntry(false, false);
                return 0;
            }
            break;
        case WM_CHAR:
            // The characters of Enter, Escape and line feed are swallowed: their key-down has
            // already decided the entry.
            if (wParam == L'\r' || wParam == 27 || wParam == L'\n')
            {
                return 0;
            }
            // Control characters (backspace, the clipboard's keys) edit; others must be allowed.
            if (wParam >= 0x20 && !self->mEntryAllowed.empty() &&
                self->mEntryAllowed.find(static_cast<wchar_t>(wParam)) == std::wstring::npos)
            {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        case WM_KILLFOCUS:
            // Losing focus confirms with byFocus set, which WM_DESTROY overrules if the window
            // itself is going; the message still reaches the edit control.
            self->endTextEntry(true, true);
            break;
        default:
            break;
        }
        return CallWindowProcW(self->mEditProc, hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The object pointer from open is stored on WM_NCCREATE; messages that arrive before it
        // fall to DefWindowProcW.
        if (message == WM_NCCREATE)
        {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // After WM_DESTROY clears the user data, late messages also go to default handling.
        if (!self)
        {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return self->handle(hwnd, message, wParam, lParam);
    }

    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        switch (message)
        {
        case WM_PAINT:
        {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(hwnd, &paint);
            // The update region is cut to the copy's size; parts of the window beyond it are left
            // unpainted.
            const int left = std::max<int>(paint.rcPaint.left, 0);
            const int top = std::max<int>(paint.rcPaint.top, 0);
            const int right = std::min<int>(paint.rcPaint.right, mWidth);
            const int bottom = std::min<int>(paint.rcPaint.bottom, mHeight);
            if (dc && left < right && top < bottom)
            {
                blit(dc, left, top, right, bottom);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Erasing is skipped because WM_PAINT covers the area from the copy; without this the
            // window would flash the background first.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        // Right and middle double clicks are reported as plain presses; only the left one has its
        // own event.
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            // Capture keeps move and release messages coming while the pointer is outside the
            // window.
            SetCapture(hwnd);
            mButtonDown = true;
            mLastX = x;
            mLastY = y;
            queue(QueuedEvent::Kind::Down, x, y, modifiers(wParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            SetCapture(hwnd);
            mButtonDown = true;
            mLastX = x;
            mLastY = y;
            queue(QueuedEvent::Kind::DoubleClick, x, y, modifiers(wParam));
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        {
            InputModifiers mods = modifiers(wParam);
            // The button that went up still counts, as on the press.
            mods.left = mods.left || message == WM_LBUTTONUP;
            mods.right = mods.right || message == WM_RBUTTONUP;
            mods.middle = mods.middle || message == WM_MBUTTONUP;
            // Capture is released only once no button stays down; e.g. releasing the right while
            // the left is held keeps it.
            if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
            {
                mButtonDown = false;
                ReleaseCapture();
            }
            queue(QueuedEvent::Kind::Up, x, y, mods);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // When capture is taken away, the drag ends and later moves are reported as Move.
            mButtonDown = false;
            return 0;
        case WM_MOUSEMOVE:
        {
            // Leave tracking is a one-shot request, renewed on the first move after each
            // WM_MOUSELEAVE.
            if (!mTrackingLeave)
            {
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd;
                mTrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            const InputModifiers mods = modifiers(wParam);
            // A drag needs both a press seen here and a button still down; e.g. from 100,50 to
            // 104,48 it queues dx 4 and dy -2.
            if (mButtonDown && (mods.left || mods.right || mods.middle))
            {
                // During a drag, moves that do not change the position are dropped.
                if (x == mLastX && y == mLastY)
                {
                    return 0;
                }
                QueuedEvent e;
                e.kind = QueuedEvent::Kind::Drag;
                e.x = x;
                e.y = y;
                e.dx = x - mLastX;
                e.dy = y - mLastY;
                e.mods = mods;
                mEvents.push_back(e);
            }
            else
            {
                queue(QueuedEvent::Kind::Move, x, y, mods);
            }
            mLastX = x;
            mLastY = y;
            return 0;
        }
        case WM_MOUSELEAVE:
            mTrackingLeave = false;
            queue(QueuedEvent::Kind::Out, 0, 0, InputModifiers{});
            return 0;
        case WM_MOUSEWHEEL:
        {
            POINT at{x, y}; // the wheel reports screen coordinates
            ScreenToClient(hwnd, &at);
            QueuedEvent e;
            e.kind = QueuedEvent::Kind::Wheel;
            e.x = at.x;
            e.y = at.y;
            // The delta is in the system's units, 120 per notch, positive when the wheel turns
            // away from the user.
            e.delta = GET_WHEEL_DELTA_WPARAM(wParam);
            e.mods = modifiers(GET_KEYSTATE_WPARAM(wParam));
            mEvents.push_back(e);
            return 0;
        }
        case WM_KEYDOWN:
        {
            // Only the listed keys are forwarded, at the last pointer position; other keys go on
            // to DefWindowProcW.
            int32_t key = 0;
            switch (wParam)
            {
            case VK_ESCAPE:
                key = static_cast<int32_t>(EditorKey::Escape);
                break;
            case VK_RETURN:
                key = static_cast<int32_t>(EditorKey::Enter);
                break;
            case VK_BACK:
                key = static_cast<int32_t>(EditorKey::Backspace);
                break;
            case VK_DELETE:
                key = static_cast<int32_t>(EditorKey::Delete);
                break;
            case VK_TAB:
                key = static_cast<int32_t>(EditorKey::Tab);
                break;
            case VK_LEFT:
                key = static_cast<int32_t>(EditorKey::Left);
                break;
            case VK_RIGHT:
                key = static_cast<int32_t>(EditorKey::Right);
                break;
            case VK_UP:
                key = static_cast<int32_t>(EditorKey::Up);
                break;
            case VK_DOWN:
                key = static_cast<int32_t>(EditorKey::Down);
                break;
            case VK_HOME:
                key = static_cast<int32_t>(EditorKey::Home);
                break;
            case VK_END:
                key = static_cast<int32_t>(EditorKey::End);
                break;
            default:
                break;
            }
            if (key != 0)
            {
                QueuedEvent e;
                e.kind = QueuedEvent::Kind::Key;
                e.x = mLastX;
                e.y = mLastY;
                e.key = key;
                mEvents.push_back(e);
                return 0;
            }
            break;
        }
        case WM_CHAR:
            // Only printable characters are forwarded; control characters and DEL are dropped, and
            // the keys that matter among them arrive through WM_KEYDOWN.
            if (wParam >= 0x20 && wParam != 0x7f)
            {
                QueuedEvent e;
                e.kind = QueuedEvent::Kind::Key;
                e.x = mLastX;
                e.y = mLastY;
                e.key = static_cast<int32_t>(wParam);
                mEvents.push_back(e);
                return 0;
            }
            break;
        case WM_CTLCOLOREDIT:
            // Colours only the entry box, with the request's colours and the brush in mEntryBrush.
            if (reinterpret_cast<HWND>(lParam) == mEntryEdit && mEntryBrush)
            {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, mEntryTextColor);
                SetBkColor(dc, mEntryBackground);
                return reinterpret_cast<LRESULT>(mEntryBrush);
            }
            break;
        case kMsgDismissModal:
            // Arrives through the menu's or dialog's own message loop, which keeps dispatching to
            // this procedure.
            endModal();
            return 0;
        case kMsgEndTextEntry:
            // Acts only if the entry has not meanwhile been cancelled, since cancelTextEntry
            // clears both. The queued event carries no data; deliver reads the mEntry fields.
            if (mEntryEdit && mEntryResultPending)
            {
                HWND edit = mEntryEdit;
                mEntryEdit = nullptr;
                SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mEditProc));
                DestroyWindow(edit);
                QueuedEvent e;
                e.kind = QueuedEvent::Kind::TextEntryEnded;
                mEvents.push_back(e);
            }
            return 0;
        case WM_DESTROY:
            // The host may destroy its window (and so this one) before closing the editor.
            if (mEntryEdit)
            {
                // The focus left because the window is going: that is no confirmation.
                if (!mEntryResultPending || mEntryEndedByFocus)
                {
                    // An open box, or one ended only by losing focus, is reported as cancelled
                    // with its current text; an ending by Enter or Escape keeps its answer.
                    mEntryConfirmed = false;
                    mEntryResult = editText();
                    mEntryResultPending = true;
                }
                // The system destroys the box along with its parent, so only the subclass is
                // removed; cancelTextEntry in close delivers the pending result.
                SetWindowLongPtrW(mEntryEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mEditProc));
                mEntryEdit = nullptr;
            }
            // Clearing the user data detaches the object, so any later message reaches only
            // DefWindowProcW.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            mHwnd = nullptr;
            mTrackingLeave = false;
            return 0;
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND mHwnd = nullptr;
    // Set from any thread by dismissModal; cleared when the window opens.
    std::atomic<bool> mDismissed{false};
    // Where dismissModal posts its message: the window while it is open.
    std::atomic<HWND> mDismissTarget{nullptr};
    // True while runDialog has a system dialog up; endModal only searches for a dialog then.
    bool mInDialog = false;
    // The button id endModal clicks in that dialog.
    int mDialogDismissAnswer = IDCANCEL;
    // Nonzero once registerClass has succeeded, until close unregisters the class.
    ATOM mClassAtom = 0;
    std::wstring mClassName;
    EditorEventSink* mSink = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint32_t> mPixels; // what the window shows, 0xAARRGGBB
    // Input recorded by handle, waiting for pumpEvents.
    std::deque<QueuedEvent> mEvents;
    // A press seen in this window that has not yet been released or lost to a capture change.
    bool mButtonDown = false;
    bool mTrackingLeave = false;
    // The last pointer position, used for drag deltas and as the position of key events.
    int mLastX = 0;
    int mLastY = 0;

    // The edit box while an entry is open; null before the entry starts and once the box is taken
    // down.
    HWND mEntryEdit = nullptr;
    // The edit control's own procedure, restored before the box is destroyed.
    WNDPROC mEditProc = nullptr;
    TextEntrySink* mEntrySink = nullptr;
    std::wstring mEntryAllowed;
    // Set once an ending is recorded or the box is being destroyed, so further endings are
    // ignored.
    bool mEntryEnding = false;
    // An ending recorded but not yet given to the sink.
    bool mEntryResultPending = false;
    // The pending ending came from a focus loss.
    bool mEntryEndedByFocus = false;
    bool mEntryConfirmed = false;
    std::string mEntryResult;
    HFONT mEntryFont = nullptr;
    HBRUSH mEntryBrush = nullptr;
    COLORREF mEntryTextColor = 0;
    COLORREF mEntryBackground = RGB(255, 255, 255);
};
} // namespace

std::unique_ptr<EditorWindow> CreateEditorWindow()
{
    // The window starts closed; open must be called before anything is shown.
    return std::make_unique<Win32EditorWindow>();
}

double DesktopScale()
{
    // The screen's logical DPI: what the user chose in the display settings for the primary
    // monitor (a DPI-unaware process is told 96 by a system that scales it itself).
    HDC screen = GetDC(nullptr);
    if (!screen)
    {
        return 1.0;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // 96 DPI is the system's 100 percent; e.g. 144 gives 1.5.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}
} // namespace platform
