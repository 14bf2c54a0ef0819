#pragma once
// The modulation section's two patch lists: 18 modulation sources and 10 trigger sources. A
// "Src" parameter stores an index into one of them; the parameter change resolves it once into
// a reference to the live value (a pointer to the double or flag its module keeps up to date),
// so the audio path reads a pointer and never looks at the index.
//
// Volt convention: 1.0 stands for 5 volts; bipolar sources span -1..1, unipolar ones 0..1.
// Triggers are flags that stay true for exactly one control-rate update.

#include <array>
#include <cstddef>

enum class ModulationSource : int
{
    kOff = 0,
    kGeg,         // GEG main output
    kGegPositive, // GEG level, "GE+"
    kModulatedMg, // MG1 or S&H scaled by "MG1 MSrc"
    kMg1,         // the MG1 copy
    kMg2,
    kSampleHold, // "S/H In" reads white noise here instead
    kVp1,
    kVp2,
    kKey, // last pressed key
    kPitchBend,
    kPitchBendPositive,
    kModWheel,
    kModWheelPositive,
    kVc1,
    kVc2,
    kVc3,
    kVc4,
    kCount
};

enum class TriggerSource : int
{
    kOff = 0,
    kSingle,   // a note-on leaves exactly one key held
    kMultiple, // any note-on
    kMg1Clock,
    kMg2Clock,
    kShClock,
    kClock1,
    kClock2,
    kTrigger1,
    kTrigger2,
    kCount
};

constexpr int kModulationSourceCount = static_cast<int>(ModulationSource::kCount);
constexpr int kTriggerSourceCount = static_cast<int>(TriggerSource::kCount);
static_assert(kModulationSourceCount == 18, "eighteen modulation sources");
static_assert(kTriggerSourceCount == 10, "ten trigger sources");

// "S/H In" shares the source list but reads white noise at the S&H's own index.
constexpr int kShInputNoise = static_cast<int>(ModulationSource::kSampleHold);

// What the editor shows for a list entry: the selector's value text, its long name and the
// information bubble's output line.
struct SourceText
{
    const char* valueText;
    const char* selectorName;
    const char* description;
};

inline constexpr std::array<SourceText, kModulationSourceCount> kModulationSourceTexts = {{
    {"off", "off", "Output: 0 Volt"},
    {"GEG", "General Envelope Generator", "Output: -5 to 0 / 0 to 5 Volt"},
    {"GE+", "General Envelope G. (positive)", "Output: 0 to 5 Volt"},
    {"MG", "Modulated MG1 / S&H", "Output: -5 to 5 Volt"},
    {"MG1", "Modulation Generator 1", "Output: -5 to 5 Volt"},
    {"MG2", "Modulation Generator 2", "Output: -5 to 5 Volt"},
    {"S/H", "Sample & Hold", "Output: -5 to 5 Volt"},
    {"VP1", "Voltage Processor 1", "Output: -5 to 5 Volt"},
    {"VP2", "Voltage Processor 2", "Output: -5 to 5 Volt"},
    {"Key", "Last Pressed Key", "Output: -5 to 5 Volt"},
    {"PB", "Pitch Bend", "Output: -5 to 5 Volt"},
    {"PB+", "Pitch Bend (positive)", "Output: 0 to 5 Volt"},
    {"MW", "Modulation Wheel", "Output: -5 to 5 Volt"},
    {"MW+", "Modulation Wheel (positive)", "Output: 0 to 5 Volt"},
    // The control voltages hold 0..1 although their line reads -5 to 5 Volt.
    {"VC1", "External Control Voltage 1", "Output: -5 to 5 Volt"},
    {"VC2", "External Control Voltage 2", "Output: -5 to 5 Volt"},
    {"VC3", "External Control Voltage 3", "Output: -5 to 5 Volt"},
    {"VC4", "External Control Voltage 4", "Output: -5 to 5 Volt"},
}};

// The "S/H In" entry that replaces the S&H.
inline constexpr SourceText kShInputNoiseText = {"Rnd", "White Noise", "Output: -5 to 5 Volt"};

// Trigger entries: the output line is "Output: Trigger" (the clocks read "Output: inactive"
// while their division is "off", which the editor decides).
inline constexpr std::array<SourceText, kTriggerSourceCount> kTriggerSourceTexts = {{
    {"off", "off", "Output: Trigger"},
    {"Sng", "Keyboard Single Trigger", "Output: Trigger"},
    {"Mlt", "Keyboard Multiple Trigger", "Output: Trigger"},
    {"MG1", "Modulation Generator 1 Clock", "Output: Trigger"},
    {"MG2", "Modulation Generator 2 Clock", "Output: Trigger"},
    {"S/H", "Sample & Hold Clock", "Output: Trigger"},
    {"Clk1", "External Clock 1", "Output: Trigger"},
    {"Clk2", "External Clock 2", "Output: Trigger"},
    {"Trg1", "External Trigger 1", "Output: Trigger"},
    {"Trg2", "External Trigger 2", "Output: Trigger"},
}};

// The selection rule: where each source's live value lives. Filled once by the instrument with
// the addresses of its modules' outputs (they never move), read by every parameter change.
class SourceTable
{
  public:
    // [construction] The live value of a source.
    void bindSource(ModulationSource source, const double* value) noexcept
    {
        mSources[static_cast<std::size_t>(source)] = value;
    }
    // [construction] The live flag of a trigger.
    void bindTrigger(TriggerSource trigger, const bool* flag) noexcept
    {
        mTriggers[static_cast<std::size_t>(trigger)] = flag;
    }

    // A source parameter's reference: none for 0 and for indices outside 1..17.
    // [any thread, instance lock]
    const double* resolveSource(int index) const noexcept
    {
        return index > 0 && index < kModulationSourceCount
                   ? mSources[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    // The same for "FM Src", "fC Src" and "PWM Src", whose index 0 stands for a default source
    // rather than for none. [any thread, instance lock]
    const double* resolveSourceOr(int index, ModulationSource whenOff) const noexcept
    {
        return index == 0 ? mSources[static_cast<std::size_t>(whenOff)] : resolveSource(index);
    }
    // A trigger parameter's reference: none for 0 and for indices outside 1..9.
    // [any thread, instance lock]
    const bool* resolveTrigger(int index) const noexcept
    {
        return index > 0 && index < kTriggerSourceCount ? mTriggers[static_cast<std::size_t>(index)]
                                                        : nullptr;
    }

  private:
    std::array<const double*, kModulationSourceCount> mSources{};
    std::array<const bool*, kTriggerSourceCount> mTriggers{};
};
