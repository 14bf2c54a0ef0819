#pragma once
// The host's side of the LV2 panel for the panel's tests: the UI found through lilv and taken
// from the bundle's binary, and what the panel asks of the host (port writes, touch calls,
// size requests) recorded as it asks.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <string>
#include <utility>
#include <vector>

#include "support/lv2/Lv2TestHost.h"

namespace lv2test
{
struct UiHost
{
    struct Write
    {
        uint32_t port;
        float value;
    };
    struct Touch
    {
        uint32_t port;
        bool grabbed;
    };
    std::vector<Write> writes;
    std::vector<Touch> touches;
    // Every ui:resize request, in order; refused (a non-zero answer) while refuseSizes is set.
    std::vector<std::pair<int, int>> sizes;
    bool refuseSizes = false;
    Lv2TestHost* plugin = nullptr;

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer)
    {
        auto* self = static_cast<UiHost*>(controller);
        ASSERT_EQ(format, 0u);
        ASSERT_EQ(size, sizeof(float));
        const float value = *static_cast<const float*>(buffer);
        self->writes.push_back({port, value});
        // As a host does: the port takes the value, and the plug-in reads it at its next run.
        self->plugin->setControl(static_cast<int>(port), value);
    }
    static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<UiHost*>(handle)->touches.push_back({port, grabbed});
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* self = static_cast<UiHost*>(handle);
        self->sizes.emplace_back(width, height);
        return self->refuseSizes ? 1 : 0;
    }
};

// The panel's UI descriptor from the binary lilv lists for the plug-in, kept loaded while this
// lives. Check descriptor() (a failure of the test says why it is missing).
class UiLibrary
{
  public:
    explicit UiLibrary(Lv2TestHost& host)
    {
        LilvUIs* uis = lilv_plugin_get_uis(host.plugin());
        LILV_FOREACH(uis, i, uis)
        {
            const LilvUI* ui = lilv_uis_get(uis, i);
            char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            mBinary = path;
            lilv_free(path);
            mUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
        }
        lilv_uis_free(uis);
        if (mBinary.empty())
        {
            ADD_FAILURE() << "the plug-in lists no UI";
            return;
        }
        // lilv has loaded the binary for the plug-in already; the panel comes from the same one.
        mLibrary = dlopen(mBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (mLibrary == nullptr)
        {
            ADD_FAILURE() << dlerror();
            return;
        }
        using UiEntry = const LV2UI_Descriptor* (*)(uint32_t);
        mEntry = reinterpret_cast<UiEntry>(dlsym(mLibrary, "lv2ui_descriptor"));
        if (mEntry == nullptr)
        {
            ADD_FAILURE() << mBinary << " has no lv2ui_descriptor";
        }
    }
    ~UiLibrary()
    {
        if (mLibrary != nullptr)
        {
            dlclose(mLibrary);
        }
    }
    UiLibrary(const UiLibrary&) = delete;
    UiLibrary& operator=(const UiLibrary&) = delete;

    const std::string& uri() const { return mUri; }
    // The index-th UI of the binary; nullptr past the last one.
    const LV2UI_Descriptor* descriptor(uint32_t index = 0) const
    {
        return mEntry != nullptr ? mEntry(index) : nullptr;
    }

  private:
    std::string mBinary;
    std::string mUri;
    void* mLibrary = nullptr;
    const LV2UI_Descriptor* (*mEntry)(uint32_t) = nullptr;
};
} // namespace lv2test
