// The LV2 binary's entry points: a host asks lv2_descriptor for the plug-ins the binary holds
// (one here) and lv2ui_descriptor for their panels (one, the instrument's own editor). This
// file picks the LV2 binding for this binary; the instrument itself knows no plug-in format.

#include <memory>

#include "framework/lv2/Lv2Plugin.h"
#include "framework/lv2/Lv2Ui.h"
#include "instrument/Vantrel.h"
#include "platform/ProcessLock.h"

#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::unique_ptr<IPlugBase> makeVantrel()
{
    // Instances are created one at a time in a process, whatever format asks.
    platform::ProcessLock lock;
    return std::make_unique<Vantrel>();
}
} // namespace

VANTREL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? lv2::describe(VANTREL_LV2_URI, makeVantrel) : nullptr;
}

VANTREL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    // The panel's URI is the plug-in's with "#ui", as the bundle's description says.
    return index == 0 ? lv2::describeUi(VANTREL_LV2_URI "#ui") : nullptr;
}
