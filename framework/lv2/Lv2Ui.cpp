/*
 * Builds the LV2 UI descriptor for one URI and the panel behind it. Create reads the host's
 * features, opens the instrument's own editor as a child of the host's parent window, and attaches
 * the panel to the instance. A parameter change reaches automate, which writes the port at once on
 * the UI thread; on any other thread it parks the value in that parameter's atomic slots. Idle
 * writes the parked values through the host's write function, then lets the instrument and editor
 * do their idle work. The recursive mutex is held while the editor window is opened, idled and
 * closed, and destruction detaches the panel from the instance before closing the window.
 */
#include "framework/lv2/Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>

#include "framework/graphics/IGraphics.h"
#include "framework/lv2/Lv2Plugin.h"

namespace lv2
{

namespace
{
// The URI string is kept beside the descriptor so the descriptor's URI pointer stays valid for as
// long as the static entry lives.
struct UiEntry
{
    LV2UI_Descriptor descriptor;
    std::string uri;
};

// An exception from create ends as nullptr, the failed instantiation an LV2 host expects.
LV2UI_Handle instantiateProc(const LV2UI_Descriptor*, const char*, const char*,
                             LV2UI_Write_Function write, LV2UI_Controller controller,
                             LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    try
    {
        return Lv2Ui::create(write, controller, widget, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Deleting the panel detaches it from the instance and closes the editor; anything thrown is
// swallowed because it cannot cross the C interface.
void cleanupProc(LV2UI_Handle handle)
{
    try
    {
        delete static_cast<Lv2Ui*>(handle);
    }
    catch (...)
    {
    }
}

// The host's port values reach the panel through the instance, which applies them in run().
void portEventProc(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

// An exception counts as a closed UI (nonzero), so the host stops idling it.
int idleProc(LV2UI_Handle handle)
{
    try
    {
        return static_cast<Lv2Ui*>(handle)->idle();
    }
    catch (...)
    {
        return 1;
    }
}

// Only the idle interface is offered; any other URI, or a null one, gets nullptr.
const void* uiExtensionDataProc(const char* uri)
{
    static const LV2UI_Idle_Interface idle = {idleProc};
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0)
    {
        return &idle;
    }
    return nullptr;
}

IPlugEditor* editorOf(Lv2Plugin& plugin)
{
    return plugin.Plug().GetEditor();
}
} // namespace

const LV2UI_Descriptor* describeUi(const char* uri)
{
    // Built once on the first call, so later calls return the same descriptor whatever uri they
    // pass; the by-reference capture is used only during that first call.
    static UiEntry entry = [&]
    {
        UiEntry made{};
        made.uri = uri;
        made.descriptor.instantiate = instantiateProc;
        made.descriptor.cleanup = cleanupProc;
        made.descriptor.port_event = portEventProc;
        made.descriptor.extension_data = uiExtensionDataProc;
        return made;
    }();
    // Set from the string inside the static entry itself, because copying made into entry also
    // moves its string.
    entry.descriptor.URI = entry.uri.c_str();
    return &entry.descriptor;
}

Lv2Ui* Lv2Ui::create(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                     const LV2_Feature* const* features)
{
    Lv2Plugin* plugin = nullptr;
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    // Features without a URI or with an unknown URI are skipped; a URI given twice keeps its last
    // value.
    for (const LV2_Feature* const* f = features; f && *f; ++f)
    {
        const char* uri = (*f)->URI;
        if (!uri)
        {
            continue;
        }
        if (std::strcmp(uri, LV2_INSTANCE_ACCESS_URI) == 0)
        {
            plugin = static_cast<Lv2Plugin*>((*f)->data);
        }
        else if (std::strcmp(uri, LV2_UI__parent) == 0)
        {
            parent = (*f)->data;
        }
        else if (std::strcmp(uri, LV2_UI__resize) == 0)
        {
            resize = static_cast<const LV2UI_Resize*>((*f)->data);
        }
        else if (std::strcmp(uri, LV2_UI__touch) == 0)
        {
            touch = static_cast<const LV2UI_Touch*>((*f)->data);
        }
    }
    // Without the instance there is no panel to show; without a parent window, nowhere to show
    // it (this UI is an X11 child window, nothing else).
    if (!plugin || !parent || !write || !editorOf(*plugin))
    {
        return nullptr;
    }
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui(*plugin, write, controller));
    // A feature with a null function pointer is dropped, so resize and touch test only the
    // pointer.
    ui->mResize = resize && resize->ui_resize ? resize : nullptr;
    ui->mTouch = touch && touch->touch ? touch : nullptr;
    IPlugEditor* editor = editorOf(*plugin);
    {
        std::lock_guard<std::recursive_mutex> lock(ui->mMutex);
        if (!editor->OpenWindow(parent))
        {
            // Returning here lets the unique_ptr delete the panel, whose destructor detaches it
            // and closes the editor.
            return nullptr;
        }
    }
    if (widget)
    {
        IGraphics* graphics = editor->Graphics();
        platform::EditorWindow* window = graphics ? graphics->Window() : nullptr;
        *widget = window ? window->nativeHandle() : nullptr;
    }
    // The host is asked to fit the editor's size; a refusal is ignored.
    ui->resize(editor->Width(), editor->Height());
    plugin->attachUi(ui.get());
    return ui.release();
}

Lv2Ui::Lv2Ui(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller)
    : mPlugin(plugin), mWrite(write), mController(controller), mUiThread(std::this_thread::get_id())
{
    mParams = plugin.Plug().NParams();
    // One flag and one value slot per parameter, sized to NParams once at construction.
    mPending.reset(new std::atomic<bool>[static_cast<size_t>(mParams)]);
    mPendingValue.reset(new std::atomic<float>[static_cast<size_t>(mParams)]);
    for (int i = 0; i < mParams; ++i)
    {
        mPending[static_cast<size_t>(i)].store(false);
        mPendingValue[static_cast<size_t>(i)].store(0.0f);
    }
}

Lv2Ui::~Lv2Ui()
{
    mPlugin.attachUi(nullptr);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (IPlugEditor* editor = editorOf(mPlugin))
    {
        editor->CloseWindow();
    }
}

void Lv2Ui::writePort(int paramIdx, float value)
{
    mWrite(mController, static_cast<uint32_t>(mPlugin.parameterPort(paramIdx)), sizeof value, 0,
           &value);
}

void Lv2Ui::automate(int paramIdx, double value)
{
    if (paramIdx < 0 || paramIdx >= mParams)
    {
        return;
    }
    const auto v = static_cast<float>(value);
    if (std::this_thread::get_id() == mUiThread)
    {
        // In order with the gesture's touch calls around it.
        mPending[static_cast<size_t>(paramIdx)].store(false, std::memory_order_relaxed);
        writePort(paramIdx, v);
        return;
    }
    // The value is stored before the release of the flag, so the acquire exchange in flushPending
    // sees this value; a newer value for the same parameter overwrites an unflushed one, so only
    // the latest is written.
    mPendingValue[static_cast<size_t>(paramIdx)].store(v, std::memory_order_relaxed);
    mPending[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
}

void Lv2Ui::flushPending()
{
    for (int i = 0; i < mParams; ++i)
    {
        // The exchange clears the flag as it reads it, so each parked value is written once; one
        // arriving between the exchange and the load may be written now and again on the next
        // flush.
        if (mPending[static_cast<size_t>(i)].exchange(false, std::memory_order_acquire))
        {
            writePort(i, mPendingValue[static_cast<size_t>(i)].load(std::memory_order_relaxed));
        }
    }
}

void Lv2Ui::touch(int paramIdx, bool grabbed)
{
    if (mTouch && paramIdx >= 0 && paramIdx < mParams)
    {
        mTouch->touch(mTouch->handle, static_cast<uint32_t>(mPlugin.parameterPort(paramIdx)),
                      grabbed);
    }
}

bool Lv2Ui::resize(int width, int height)
{
    // An LV2 host's ui_resize returns 0 on success; without the feature the answer is false.
    return mResize && mResize->ui_resize(mResize->handle, width, height) == 0;
}

int Lv2Ui::idle()
{
    flushPending();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    IPlugEditor* editor = editorOf(mPlugin);
    if (!editor)
    {
        return 1;
    }
    {
        // OnIdle runs under the instrument's own mutex, held only for that call, so EditorIdle
        // runs outside it.
        std::lock_guard<std::recursive_mutex> instance(mPlugin.Plug().Mutex());
        mPlugin.Plug().OnIdle();
    }
    editor->EditorIdle();
    // 0 keeps the host idling the UI; 1 once the window has closed.
    return editor->WindowIsOpen() ? 0 : 1;
}

} // namespace lv2
