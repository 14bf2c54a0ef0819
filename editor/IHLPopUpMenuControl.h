#pragma once
// The small button that shows the current choice of a list-valued parameter and, when pressed,
// opens a menu of all its values grouped into submenus (sources, triggers, tempo divisions,
// controller numbers).

#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "platform/UserInterface.h"

class IHLPopUpMenuControl : public IControl
{
  public:
    enum Layout
    {
        kControllerNumbers = 1,
        kModulationSources = 2,
        kTriggerSources = 3,
        kTempoDivisions = 4
    };

    // Called with the parameter index when the mouse moves over a source or trigger selector.
    using ShowInfo = std::function<void(int paramIdx)>;

    IHLPopUpMenuControl(IPlugBase* plug, int x, int y, int paramIdx, const IColor& textColor,
                        const IBitmap& offBitmap, const IBitmap& onBitmap, int layout,
                        ShowInfo showInfo = {});
    void OnMouseDown(int x, int y, const IMouseMod& mod) override;
    void OnMouseDblClick(int x, int y, const IMouseMod& mod) override;
    void OnMouseOver(int x, int y, const IMouseMod& mod) override;
    bool Draw(IGraphics* graphics) override;

    int Layout() const { return mLayout; }
    bool ShowsInfo() const { return mShowsInfo; }
    // The text the button shows now ("off" shows none).
    std::string DisplayText() const;
    // The menu for the parameter's values, the current one checked; offsets[k] is the value of
    // the first item of top-level entry k (a submenu's group offset; 0 for plain items).
    std::vector<platform::MenuItem> BuildMenu(std::vector<int>* offsets) const;

  private:
    IBitmap mOff;
    IBitmap mOn;
    IRECT mTextArea;
    int mLayout = kModulationSources;
    bool mShowsInfo = false;
    ShowInfo mShowInfo;
};
