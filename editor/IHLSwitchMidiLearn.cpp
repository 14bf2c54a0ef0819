/*
 * The MIDI-learn switch. A left click toggles it and arms the synth's learning, and a right click
 * while it is off flips between learn and unlearn mode and their pictures.
 */
#include "editor/IHLSwitchMidiLearn.h"

#include "framework/graphics/IGraphics.h"
#include "synth/Synth.h"

IHLSwitchMidiLearn::IHLSwitchMidiLearn(Synth* synth, int x, int y, const IBitmap& learnBitmap)
    : ISwitchControl(synth, x, y, kId, learnBitmap), mSynth(synth)
{
}

void IHLSwitchMidiLearn::OnMouseDown(int x, int y, const IMouseMod& mod)
{
    if (mod.L)
    {
        ISwitchControl::OnMouseDown(x, y, mod);
        if (mSynth)
        {
            // Passes the new on/off state and the inverse of the current mode.
            mSynth->ArmLearn(mValue > 0.0, !mLearnMode);
        }
        return;
    }
    if (mod.R && mValue == 0.0)
    {
        mLearnMode = !mLearnMode;
        // The unlearn picture is decoded the first time it is needed.
        const IBitmap bitmap =
            IGraphics::LoadIBitmap(mLearnMode ? kLearnBitmap : kUnlearnBitmap, 2);
        if (bitmap.IsValid())
        {
            // If the picture fails to load, the old picture stays, but the mode has still flipped.
            mBitmap = bitmap;
        }
        SetDirty();
    }
}

void IHLSwitchMidiLearn::TurnOff()
{
    if (mValue != 0.0)
    {
        // Goes through the plug-side setter, so this is not reported as user input.
        SetValueFromPlug(0.0);
        SetDirty();
    }
}
