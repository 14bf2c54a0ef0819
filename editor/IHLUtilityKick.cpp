/*
 * Turns a contact button's release into a program step or a kick, chosen by the control's
 * identifier; the kick runs the callback stored at construction.
 */
#include "editor/IHLUtilityKick.h"

#include "synth/Synth.h"

IHLUtilityKick::IHLUtilityKick(Synth* synth, int x, int y, int id, const IBitmap& bitmap,
                               std::function<void()> kick)
    : IContactControl(synth, x, y, id, bitmap), mSynth(synth), mKick(std::move(kick))
{
}

void IHLUtilityKick::OnMouseUp(int x, int y, const IMouseMod& mod)
{
    (void)x;
    (void)y;
    (void)mod;
    // Back to the up look; nothing goes to the plug-in (the identifier is negative).
    mValue = 0.0;
    SetDirty();
    if (!mSynth)
    {
        return;
    }
    const int last = mSynth->NPrograms() - 1;
    const int current = mSynth->GetCurrentPresetIdx();
    switch (mParamIdx)
    {
    case kPrevious:
        // Steps wrap around: with 8 programs last is 7, so previous from 0 selects 7 and next from
        // 7 selects 0.
        mSynth->SelectProgram(current > 0 ? current - 1 : last);
        break;
    case kNext:
        mSynth->SelectProgram(current < last ? current + 1 : 0);
        break;
    case kKick:
        if (mKick)
        {
            mKick();
        }
        break;
    default:
        break;
    }
}
