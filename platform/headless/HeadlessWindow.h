#pragma once
// An editor window without a display. It keeps what would be on screen in memory (and writes
// it as PNG), takes its mouse and keyboard from the caller, and answers menus, text entry,
// message boxes and file dialogs from a script, recording every request so a test can see what
// the user would have been asked. Nothing here needs a display, so every editor behaviour can
// be tested on a build machine.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/EditorWindow.h"
#include "platform/UserInterface.h"

namespace platform
{
class HeadlessWindow final : public EditorWindow, public UserInterface
{
  public:
    struct MenuRequest
    {
        std::vector<MenuItem> items;
        int x = 0;
        int y = 0;
    };

    // How a scripted text entry ends: the keys typed into the box (which starts with its text
    // selected, so the first character replaces it), then Enter, Escape or a click elsewhere.
    enum class EntryEnd
    {
        Enter,
        Escape,
        FocusOut
    };

    HeadlessWindow() = default;
    ~HeadlessWindow() override;

    // ---- EditorWindow ----
    bool open(void* parent, int width, int height, EditorEventSink* sink) override;
    void close() override;
    bool isOpen() const override { return mOpen; }
    void* nativeHandle() const override
    {
        return mOpen ? const_cast<HeadlessWindow*>(this) : nullptr;
    }
    void present(const RasterView& raster, const PixelRect* rects, int count) override;
    // The screen takes the new size, black until presented.
    bool resize(int width, int height) override;
    void pumpEvents() override;
    UserInterface& userInterface() override { return *this; }

    // ---- UserInterface ----
    MenuChoice popUpMenu(const std::vector<MenuItem>& items, int x, int y) override;
    bool beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink) override;
    void cancelTextEntry() override;
    bool isTextEntryOpen() const override { return mEntrySink != nullptr; }
    MessageAnswer messageBox(const MessageBoxRequest& request) override;
    std::string fileDialog(const FileDialogRequest& request) override;
    bool openWebAddress(const std::string& address) override;

    // ---- the script: answers used in order, one per request of that kind ----
    // The entry chosen at the next menu (its path through the submenus); an empty path
    // dismisses it. Without a scripted answer a menu is dismissed. A path to a disabled entry,
    // a separator or a submenu title chooses nothing, as a click there would.
    void scriptMenuChoice(std::vector<int> path) { mMenuAnswers.push_back(std::move(path)); }
    // The answer to the next message box (without one: Ok, or No for a question).
    void scriptMessageAnswer(MessageAnswer answer) { mMessageAnswers.push_back(answer); }
    // The path chosen in the next file dialog; empty cancels (as does no script).
    void scriptFileChoice(std::string path) { mFileAnswers.push_back(std::move(path)); }
    // What the user types into the next text entry and how it ends; the entry ends at the
    // next pumpEvents. Without a script an entry stays open.
    void scriptTextEntry(std::string typed, EntryEnd end = EntryEnd::Enter)
    {
        mEntryAnswers.push_back(EntryAnswer{std::move(typed), end});
    }

    // What the host does while the next menu, message box or file dialog is up, once: hosts
    // go on dispatching their own messages and timers inside such loops.
    void duringNextModal(std::function<void()> action) { mDuringModal = std::move(action); }
    // Called when this window object is destroyed.
    void whenDestroyed(std::function<void()> action) { mWhenDestroyed = std::move(action); }

    // ---- what was asked ----
    const std::vector<MenuRequest>& menus() const { return mMenus; }
    const std::vector<TextEntryRequest>& textEntries() const { return mTextEntries; }
    const std::vector<MessageBoxRequest>& messages() const { return mMessages; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return mFileDialogs; }
    const std::vector<std::string>& webAddresses() const { return mWebAddresses; }

    // ---- the user's mouse and keys, delivered at once ----
    void mouseDown(int x, int y, InputModifiers mods = leftButton());
    void mouseUp(int x, int y, InputModifiers mods = leftButton());
    // Moves to x, y: a drag (with the deltas) while a button is down, else a plain move.
    void mouseMove(int x, int y, InputModifiers mods = {});
    void doubleClick(int x, int y, InputModifiers mods = leftButton());
    void wheel(int x, int y, int delta, InputModifiers mods = {});
    bool key(int x, int y, int32_t key);
    void mouseOut();
    // A press and a release at one point.
    void click(int x, int y, InputModifiers mods = leftButton());
    static InputModifiers leftButton()
    {
        InputModifiers mods;
        mods.left = true;
        return mods;
    }

    // ---- what is on screen ----
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    uint32_t pixel(int x, int y) const;
    const std::vector<uint32_t>& screen() const { return mScreen; }
    // Every rectangle presented since the window opened, in order.
    const std::vector<PixelRect>& presented() const { return mPresented; }
    void clearPresented() { mPresented.clear(); }
    // The screen as an RGBA PNG file.
    bool savePng(const std::string& path) const;

  private:
    struct EntryAnswer
    {
        std::string typed;
        EntryEnd end;
    };

    void finishTextEntry();

    bool mOpen = false;
    int mWidth = 0;
    int mHeight = 0;
    EditorEventSink* mSink = nullptr;
    std::vector<uint32_t> mScreen;
    std::vector<PixelRect> mPresented;
    bool mButtonDown = false;
    int mLastX = 0;
    int mLastY = 0;

    std::deque<std::vector<int>> mMenuAnswers;
    std::deque<MessageAnswer> mMessageAnswers;
    std::deque<std::string> mFileAnswers;
    std::deque<EntryAnswer> mEntryAnswers;

    std::vector<MenuRequest> mMenus;
    std::vector<TextEntryRequest> mTextEntries;
    std::vector<MessageBoxRequest> mMessages;
    std::vector<FileDialogRequest> mFileDialogs;
    std::vector<std::string> mWebAddresses;

    TextEntrySink* mEntrySink = nullptr;
    TextEntryRequest mEntry;

    void runDuringModal();
    std::function<void()> mDuringModal;
    std::function<void()> mWhenDestroyed;
};
} // namespace platform
