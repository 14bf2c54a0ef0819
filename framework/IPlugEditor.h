#pragma once
// What the plug-in base needs of its editor, without knowing the graphics layer: the editor
// object (IGraphics) implements this, and the plug-in owns it once attached.

class IGraphics;

class IPlugEditor
{
  public:
    virtual ~IPlugEditor() = default;

    // [any thread] The editor object behind this interface.
    virtual IGraphics* Graphics() = 0;
    // [any thread] The panel's fixed size in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // [any thread] A parameter's value changed elsewhere (host, program, MIDI learn): the
    // controls bound to it show the normalised value at the editor's next idle. Never waits,
    // never allocates: the audio thread may call it.
    virtual void SetParameterFromPlug(int paramIdx, double normalized) = 0;

    // [UI thread] The window as a child of the host's window; false when none could be made.
    virtual bool OpenWindow(void* parent) = 0;
    // [UI thread] Closes the window; the controls stay.
    virtual void CloseWindow() = 0;
    // [any thread] A close is coming from a thread other than the UI thread: a menu or dialog
    // running there ends now, and none starts until the window is closed.
    virtual void DismissModal() = 0;
    // [any thread]
    virtual bool WindowIsOpen() const = 0;
    // [UI thread] Shows the values stored by SetParameterFromPlug now instead of at the next
    // idle (the plug-in does this when it attaches the editor).
    virtual void ApplyPendingValues() = 0;
    // [UI thread] The host's editor idle: events, values from the plug-in, the redraw timer.
    virtual void EditorIdle() = 0;
    // [UI thread] The panel's size in percent of its design size: at once while the window is
    // closed, else when the host agrees to the new window size, else at the next opening.
    // True when it applies now.
    virtual bool SetZoom(int percent) = 0;
};
