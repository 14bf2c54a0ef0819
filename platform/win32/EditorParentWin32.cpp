// A top-level window for a plug-in's editor on Windows, as a host gives one to effEditOpen.
// Its picture is read back from the window's own device context, so what the editor drew
// into its child window is what the screenshot shows.
#include <windows.h>

#include "platform/EditorParent.h"

namespace platform
{

namespace
{
// The client area: larger than most editors, which size their own window inside it anyway.
constexpr wchar_t kClassName[] = L"VantrelEditorParent";

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

class Win32Parent final : public EditorParent
{
  public:
    bool open(std::string& whyNot, int width, int height)
    {
        mWidth = width;
        mHeight = height;
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = thisModule();
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        cls.lpszClassName = kClassName;
        // A second parent in the same process finds the class already there.
        if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        {
            whyNot =
                "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
        RECT frame{0, 0, mWidth, mHeight};
        AdjustWindowRect(&frame, style, FALSE);
        mWindow =
            CreateWindowExW(0, kClassName, L"vantrel-render", style, 0, 0, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, thisModule(), nullptr);
        if (mWindow == nullptr)
        {
            whyNot = "cannot create a window (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        ShowWindow(mWindow, SW_SHOWNORMAL);
        UpdateWindow(mWindow);
        return true;
    }

    ~Win32Parent() override
    {
        if (mWindow != nullptr && IsWindow(mWindow))
        {
            DestroyWindow(mWindow);
            pump();
        }
    }

    void* handle() override { return mWindow; }

    void pump() override
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    bool grab(int left, int top, int width, int height, std::vector<uint32_t>& pixels) override
    {
        pixels.clear();
        if (mWindow == nullptr || width <= 0 || height <= 0 || left < 0 || top < 0 ||
            left + width > mWidth || top + height > mHeight)
        {
            return false;
        }
        // Paint what is still waiting to be painted before the picture is taken.
        RedrawWindow(mWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        pump();
        GdiFlush();

        HDC source = GetDC(mWindow);
        if (source == nullptr)
        {
            return false;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // rows from the top, as the picture is kept
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC copy = bitmap != nullptr ? CreateCompatibleDC(source) : nullptr;
        bool ok = false;
        if (copy != nullptr)
        {
            HGDIOBJ previous = SelectObject(copy, bitmap);
            ok = BitBlt(copy, 0, 0, width, height, source, left, top, SRCCOPY) != FALSE;
            GdiFlush();
            if (ok)
            {
                // A 32-bit DIB holds B, G, R and an unused byte: the words read 0x00RRGGBB.
                const auto* words = static_cast<const uint32_t*>(bits);
                const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
                pixels.assign(words, words + count);
                for (uint32_t& p : pixels)
                {
                    p |= 0xff000000u;
                }
            }
            SelectObject(copy, previous);
            DeleteDC(copy);
        }
        if (bitmap != nullptr)
        {
            DeleteObject(bitmap);
        }
        ReleaseDC(mWindow, source);
        return ok;
    }

  private:
    HWND mWindow = nullptr;
    int mWidth = kDefaultWidth;
    int mHeight = kDefaultHeight;
};
} // namespace

std::unique_ptr<EditorParent> EditorParent::create(std::string& whyNot, int width, int height)
{
    auto parent = std::make_unique<Win32Parent>();
    if (width <= 0 || height <= 0)
    {
        whyNot = "no window of " + std::to_string(width) + " x " + std::to_string(height);
        return nullptr;
    }
    if (!parent->open(whyNot, width, height))
    {
        return nullptr;
    }
    return parent;
}

} // namespace platform
