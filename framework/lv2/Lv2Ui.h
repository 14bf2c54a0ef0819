#pragma once
// The LV2 panel: the plug-in's own editor opened as a child of the host's X11 window
// (ui:parent), driven by the host's idle calls (ui:idleInterface), sized through ui:resize.
//
// The panel reaches the instrument by instance access: the host hands the UI the running
// instance, whose editor is the panel. Messages over atom ports would mean a second copy of the
// instrument's programs, settings, learn table and tuning on the UI's side; so the UI lives in
// the same binary as the DSP and needs a host that runs both in one process.
//
// What the panel changes reaches the host as a UI does it: write_function on the parameter's
// control port (the value in the parameter's own units), with ui:touch around a gesture. A
// change the instrument makes away from the UI thread (MIDI learn, a program change in a run)
// is kept per parameter and written at the next idle. The host's own port changes need nothing
// here: the instance applies them in run() and tells the editor, as for any host value.

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lv2
{

class Lv2Plugin;

// The UI descriptor a bundle's binary hands out for its panel's URI. [discovery]
const LV2UI_Descriptor* describeUi(const char* uri);

class Lv2Ui
{
  public:
    // [UI thread] nullptr when the host gives no instance access, no parent window, or the
    // plug-in has no editor.
    static Lv2Ui* create(LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    // [UI thread] The host's idle: pending values to the host, then the editor's own idle.
    // 0 while the panel is open.
    int idle();

    // ---- from the instance (Lv2Plugin's host services) ----
    // [any thread] A parameter the instrument changed: written to its port on the UI thread.
    void automate(int paramIdx, double value);
    // [UI thread]
    void touch(int paramIdx, bool grabbed);
    bool resize(int width, int height);

  private:
    Lv2Ui(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller);
    void writePort(int paramIdx, float value);
    void flushPending();

    Lv2Plugin& mPlugin;
    LV2UI_Write_Function mWrite;
    LV2UI_Controller mController;
    const LV2UI_Resize* mResize = nullptr;
    const LV2UI_Touch* mTouch = nullptr;
    std::thread::id mUiThread;
    // Values waiting for the UI thread, one slot per parameter.
    std::unique_ptr<std::atomic<bool>[]> mPending;
    std::unique_ptr<std::atomic<float>[]> mPendingValue;
    int mParams = 0;
    std::recursive_mutex mMutex;
};

} // namespace lv2
