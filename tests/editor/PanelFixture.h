#pragma once
// The real instrument with its panel open in the headless window: the artwork is the library's
// own (embedded in this test binary as in the plug-in), the host talks to it through its
// VST 2.4 record, and the mouse goes through the window as a user's would.

#include <gtest/gtest.h>

#include <memory>

#include "framework/graphics/IGraphics.h"
#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "platform/headless/HeadlessWindow.h"
#include "support/PluginFixture.h"

namespace panel_test
{
class PanelFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        plug = std::make_unique<Vantrel>();
        host.Bind(IPlugVST::Create(nullptr, *plug), false);
        gui = plug->GetGraphics();
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override
    {
        if (gui)
        {
            gui->CloseWindow();
        }
    }

    // Opens the panel in a headless window and draws it.
    void Open()
    {
        auto owned = std::make_unique<platform::HeadlessWindow>();
        window = owned.get();
        ASSERT_TRUE(gui->OpenWindow(nullptr, std::move(owned)));
        gui->DrawAll();
    }
    // The host's editor idle, without waiting for the redraw timer.
    void Idle()
    {
        host.Dispatch(effEditIdle);
        gui->ApplyPendingValues();
        gui->Redraw();
    }
    IControl* Control(int idx) const { return gui->GetControl(idx); }
    // The control bound to a parameter (the panel has exactly one for each).
    IControl* ControlOf(int paramIdx) const
    {
        for (int i = 0; i < gui->NControls(); ++i)
        {
            if (gui->GetControl(i)->ParamIdx() == paramIdx)
            {
                return gui->GetControl(i);
            }
        }
        return nullptr;
    }
    double Value(int paramIdx) { return plug->GetParam(paramIdx)->Value(); }
    // The host automates a parameter to a value in its own units (a list's index for lists).
    void SetFromHost(int paramIdx, double value)
    {
        host.SetParameter(paramIdx,
                          static_cast<float>(plug->GetParam(paramIdx)->ToNormalized(value)));
    }
    // A process block of silence, so queued events and control-rate work happen.
    void Process(int frames = 512)
    {
        std::vector<double> left(static_cast<size_t>(frames)), right(left);
        host.ProcessBlock(frames, left.data(), right.data());
    }

    vtest::ScopedConfigHome home;
    vtest::PluginInstance host;
    std::unique_ptr<Vantrel> plug;
    IGraphics* gui = nullptr;
    platform::HeadlessWindow* window = nullptr;
};
} // namespace panel_test
