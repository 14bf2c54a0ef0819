#include "synth/Synth.h"

// MIDI learn: a controller and a parameter, met in either order while learning is armed, are
// joined in the learn table; in unlearn mode either one removes its assignment. The flags and
// table entries cross threads (the switch on the editor thread, controllers on the audio
// thread), so each is one atomic value.

void Synth::ArmLearn(bool armed, bool unlearn)
{
    mLearnController.store(-1);
    mLearnParameter.store(-1);
    mUnlearnMode.store(unlearn);
    mLearnArmed.store(armed);
}

void Synth::LearnStep() noexcept
{
    if (!mLearnArmed.load())
    {
        return;
    }
    const int32_t controller = mLearnController.load();
    const int32_t parameter = mLearnParameter.load();
    const bool controllerKnown = controller >= 0 && controller < kLearnControllers;
    const bool parameterKnown = parameter >= 0 && parameter < NParams();
    auto removeParameter = [this](int32_t paramIdx)
    {
        for (auto& entry : mLearnTable)
        {
            int32_t expected = paramIdx;
            entry.compare_exchange_strong(expected, -1);
        }
    };
    if (!mUnlearnMode.load())
    {
        if (!controllerKnown || !parameterKnown)
        {
            return;
        }
        // A parameter answers to one controller at most.
        removeParameter(parameter);
        mLearnTable[static_cast<size_t>(controller)].store(parameter);
        mLearnArmed.store(false);
    }
    else
    {
        if (controllerKnown)
        {
            mLearnTable[static_cast<size_t>(controller)].store(-1);
        }
        else if (parameterKnown)
        {
            removeParameter(parameter);
        }
        else
        {
            return;
        }
        mLearnArmed.store(false);
        mUnlearnMode.store(false);
    }
    OnLearnFinished();
}

bool Synth::TakeLearnController(int controller) noexcept
{
    if (!mLearnArmed.load() || controller < 0 || controller >= kLearnControllers)
    {
        return false;
    }
    mLearnController.store(controller);
    LearnStep();
    return true;
}

int Synth::LearnedParameter(int controller) const noexcept
{
    if (controller < 0 || controller >= kLearnControllers)
    {
        return -1;
    }
    return mLearnTable[static_cast<size_t>(controller)].load();
}

void Synth::SetLearnEntry(int controller, int paramIdx)
{
    if (controller < 0 || controller >= kLearnControllers)
    {
        return;
    }
    mLearnTable[static_cast<size_t>(controller)].store(paramIdx);
}
