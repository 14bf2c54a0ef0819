// External Trigger 1 and 2 and External Control Voltage 1 to 4: MIDI controllers as triggers
// and control voltages.
#pragma once

#include <array>
#include <atomic>

// "Trg1 Src" and "Trg2 Src" choose a controller whose rise to the upper half (value 64 and up)
// fires External Trigger 1 or 2 once, seen at the next control-rate update; "VC1 Src".."VC4
// Src" choose the controllers whose value / 127 becomes sources 14..17. For the sustain pedal
// (controller 64) any value above 0 counts as fully pressed. The panel's kick button fires
// External Trigger 1 by hand.
class ExternalControls
{
  public:
    static constexpr int kTriggerCount = 2;
    static constexpr int kVoltageCount = 4;
    // Controllers 0..119 are selectable; 120 and above are channel mode messages.
    static constexpr int kControllerCount = 120;
    static constexpr int kSustainPedal = 64;

    ExternalControls() = default;
    ExternalControls(const ExternalControls&) = delete;
    ExternalControls& operator=(const ExternalControls&) = delete;

    // "Trg1 Src" (which = 0) / "Trg2 Src" (which = 1): controller number, truncated.
    // [any thread, instance lock]
    void setTriggerController(int which, int controller) noexcept;
    // "VC1 Src".."VC4 Src" (which = 0..3): controller number, truncated.
    // [any thread, instance lock]
    void setVoltageController(int which, int controller) noexcept;

    // Controller intake, from the event drain for every controller message 0..119 that reaches
    // the queue (after controller 1 has set MW / MW+ and controller 64 the voices' sustain).
    // [audio thread]
    void controllerIntake(int controller, int value) noexcept;

    // The kick button: fires External Trigger 1 at the next control-rate update, whatever the
    // controller chosen by "Trg1 Src" is doing; its state stays high afterwards until that
    // controller sends a value below 64. One indivisible store, so it may come from the
    // editor's thread while the audio thread runs the update. [UI thread]
    void kickTrigger1() noexcept { mKickPending.store(true, std::memory_order_release); }

    // Trigger derivation for External Trigger 1 (which = 0) or 2 (which = 1), once per
    // control-rate update, Trg1 before Trg2: true when the state is high and was low at the
    // last derivation. [audio thread]
    bool takeTrigger(int which) noexcept;

    // Sources 14..17 (which = 0..3), 0..1; their addresses are the live values source
    // references point to. [audio thread, or any thread under the instance lock]
    const double& voltage(int which) const noexcept;
    int triggerController(int which) const noexcept;
    int voltageController(int which) const noexcept;

  private:
    struct TriggerState
    {
        int controller = 0;
        bool current = false;
        bool previous = false;
    };
    static bool validTrigger(int which) noexcept { return which >= 0 && which < kTriggerCount; }
    static bool validVoltage(int which) noexcept { return which >= 0 && which < kVoltageCount; }

    std::array<TriggerState, kTriggerCount> mTriggers{};
    std::array<int, kVoltageCount> mVoltageControllers{};
    std::array<double, kVoltageCount> mVoltages{};
    std::atomic<bool> mKickPending{false};
};
