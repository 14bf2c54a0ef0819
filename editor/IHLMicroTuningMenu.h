#pragma once
// The tuning hotspot beside the tuning knobs: a menu of the built-in tunings with the one in
// force checked ("(custom)" when none matches), and Scala scale files to load and save.

#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "platform/UserInterface.h"

class Synth;

class IHLMicroTuningMenu : public IControl
{
  public:
    static constexpr int kControlId = -104;
    static constexpr const char* kTuningExtension = "scl";
    static constexpr const char* kDefaultTuningName = "Vantrel_tuning";

    IHLMicroTuningMenu(Synth* plug, const IRECT& rect);
    ~IHLMicroTuningMenu() override;

    // Paints nothing: the panel artwork shows the hotspot.
    bool Draw(IGraphics* graphics) override;
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;

    std::vector<platform::MenuItem> BuildMenu() const;
    // [UI thread] Runs a choice of that menu; false when it chose nothing.
    bool RunChoice(const platform::MenuChoice& choice);
    // [UI thread] The file commands with their dialogs and messages.
    void LoadTuning();
    void SaveTuning();

  private:
    Synth* mSynth = nullptr;
};
