#include "modulation/ExternalControls.h"

namespace
{
// A controller's full scale.
constexpr double kControllerMax = 127.0;
// A trigger's state is high in the upper half of the controller's travel.
constexpr double kTriggerThreshold = 0.5;
} // namespace

void ExternalControls::setTriggerController(int which, int controller) noexcept
{
    if (validTrigger(which))
    {
        mTriggers[static_cast<std::size_t>(which)].controller = controller;
    }
}

void ExternalControls::setVoltageController(int which, int controller) noexcept
{
    if (validVoltage(which))
    {
        mVoltageControllers[static_cast<std::size_t>(which)] = controller;
    }
}

void ExternalControls::controllerIntake(int controller, int value) noexcept
{
    double level = static_cast<double>(value) / kControllerMax;
    if (controller == kSustainPedal)
    {
        level = value > 0 ? 1.0 : 0.0;
    }
    for (TriggerState& trigger : mTriggers)
    {
        if (trigger.controller == controller)
        {
            trigger.previous = trigger.current;
            trigger.current = level > kTriggerThreshold;
        }
    }
    for (std::size_t k = 0; k < mVoltages.size(); ++k)
    {
        if (mVoltageControllers[k] == controller)
        {
            mVoltages[k] = level;
        }
    }
}

bool ExternalControls::takeTrigger(int which) noexcept
{
    if (!validTrigger(which))
    {
        return false;
    }
    TriggerState& trigger = mTriggers[static_cast<std::size_t>(which)];
    // The kick is applied here, on the audio thread, as the pair of states it stands for
    // (high now, low before), so the update never sees half of it.
    if (which == 0 && mKickPending.exchange(false, std::memory_order_acq_rel))
    {
        trigger.current = true;
        trigger.previous = false;
    }
    const bool fired = trigger.current && !trigger.previous;
    trigger.previous = trigger.current;
    return fired;
}

const double& ExternalControls::voltage(int which) const noexcept
{
    return mVoltages[static_cast<std::size_t>(validVoltage(which) ? which : 0)];
}

int ExternalControls::triggerController(int which) const noexcept
{
    return validTrigger(which) ? mTriggers[static_cast<std::size_t>(which)].controller : 0;
}

int ExternalControls::voltageController(int which) const noexcept
{
    return validVoltage(which) ? mVoltageControllers[static_cast<std::size_t>(which)] : 0;
}
