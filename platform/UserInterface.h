#pragma once
// Pop-up menus, text entry, message boxes, file dialogs and the web browser, as each system
// offers them. The graphics layer reaches them through the window that is open
// (EditorWindow::userInterface); every call is made on the host's user-interface thread.
//
// Menus, message boxes and file dialogs are modal: the call returns the user's answer. Text
// entry is not: it stays up over the panel while the host keeps running, and its result goes to
// the sink given when it opened.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EditorWindow.h"

namespace platform
{
// One entry of a pop-up menu. An entry with a submenu opens it and cannot be chosen itself.
struct MenuItem
{
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool separator = false; // a dividing line; text, check and submenu are ignored
    std::vector<MenuItem> submenu;
};

// The chosen entry: its position in the top-level menu, then in each submenu down to it
// (separators count as positions). Empty when the menu was dismissed (Escape, a press
// outside, the window closing).
struct MenuChoice
{
    std::vector<int> path;
    bool chosen() const { return !path.empty(); }
};

// A text box laid over the panel.
struct TextEntryRequest
{
    PixelRect rect;                         // where the box sits, in panel pixels
    std::string text;                       // the text it starts with, fully selected
    std::string fontName;                   // e.g. "Verdana"
    int fontSize = 12;                      // pixels
    uint32_t textColor = 0xff000000u;       // ARGB
    uint32_t backgroundColor = 0xffffffffu; // ARGB
    int maxLength = 0;                      // characters; 0: no limit
    std::string allowedCharacters;          // each character typed must be one of these; empty: any
};

class TextEntrySink
{
  public:
    virtual ~TextEntrySink() = default;
    // Enter or the focus moving elsewhere confirm (confirmed true, the box's text); Escape or
    // the window closing cancel (confirmed false). Called once per entry, never from inside
    // beginTextEntry.
    virtual void onTextEntryEnded(bool confirmed, const std::string& text) = 0;
};

enum class MessageButtons
{
    Ok,
    YesNo
};

enum class MessageIcon
{
    None,
    Information,
    Error,
    Question
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No // also a box closed without an answer
};

struct MessageBoxRequest
{
    std::string title;
    std::string text;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

struct FileDialogRequest
{
    bool save = false; // save: a name may be typed; open: an existing file
    std::string title;
    std::string extension;          // file type without the dot ("fxp"); empty: any file;
                                    // blank (" "): no type, names without an extension
    std::string startFolder;        // empty: the user's desktop (else home) folder
    std::string defaultName;        // the name the dialog starts with
    bool askBeforeOverwrite = true; // save: ask when the chosen file exists
};

class UserInterface
{
  public:
    virtual ~UserInterface() = default;

    // [UI thread] Opens the menu with its top left corner at x, y (panel pixels) and returns
    // the choice. Disabled entries and separators cannot be chosen; the keyboard moves
    // through the entries, Enter chooses, Escape closes one level.
    virtual MenuChoice popUpMenu(const std::vector<MenuItem>& items, int x, int y) = 0;

    // [UI thread] Opens a text box; its end goes to sink (see TextEntrySink). An entry already
    // open is cancelled first. False when no box could be opened (the sink is not called).
    virtual bool beginTextEntry(const TextEntryRequest& request, TextEntrySink* sink) = 0;
    // [UI thread] Cancels an open entry (its sink hears confirmed false); nothing when none.
    virtual void cancelTextEntry() = 0;
    // [UI thread]
    virtual bool isTextEntryOpen() const = 0;

    // [UI thread] A message box with the given buttons; returns the button pressed.
    virtual MessageAnswer messageBox(const MessageBoxRequest& request) = 0;

    // [UI thread] An open or save dialog; the chosen full path, or empty when cancelled.
    virtual std::string fileDialog(const FileDialogRequest& request) = 0;

    // [UI thread] Opens an http:// or https:// address in the user's web browser. Any other
    // address is refused (false): a file or program address must never be started this way.
    virtual bool openWebAddress(const std::string& address) = 0;
};

// [any thread] True for an address the web browser may be asked to open: "http://" or
// "https://" followed by a host, with no control characters or blanks. Backends check it.
bool IsWebAddress(const std::string& address);
} // namespace platform
