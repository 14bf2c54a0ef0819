#pragma once
// The 96 parameters: index names, and the table that defines them (kind, range, step,
// display shape, unit label, value lists). Written once, read everywhere.

#include "framework/IPlugBase.h"

enum ParamIndex : int
{
    kFinal = 0,
    kDirect,
    kPanFinal,
    kPanDirect,
    kKbdBalance,
    kPitchBendRange,
    kWaveform,
    kPwmIntensity,
    kFine,
    kCoarse,
    kOctave, // 10
    kFmMod,
    kFmReverse,
    kFmMg1,
    kFmGeg,
    kFmSource,
    kPwmSource,
    kCutoff,
    kPeak,
    kCutoffBalance,
    kExpand, // 20
    kCutoffMod,
    kCutoffMg1,
    kCutoffGeg,
    kCutoffSource,
    kEnvAttack,
    kEnvDecay,
    kEnvSustain,
    kEnvRelease,
    kEnvHold,
    kEnvAttackSource, // 30
    kEnvReleaseSource,
    kResIntensity,
    kResFreq1,
    kResFreq2,
    kResFreq3,
    kResMod,
    kResExt,
    kResCutoffSource,
    kAmIntensity,
    kAmMod, // 40
    kEnsemble,
    kVca1Geg,
    kVca1Source,
    kVca2Vp1,
    kVca2Source,
    kMg1Wave,
    kMg1Freq,
    kMg1FreqSource,
    kMg1Select,
    kMg1ModSource, // 50
    kMg1Host,
    kMg2Freq,
    kMg2Host,
    kShFreq,
    kShSync,
    kShInput,
    kShHost,
    kGegTrigger,
    kGegDelay,
    kGegAttack, // 60
    kGegRelease,
    kGegAuto,
    kGegPolarity,
    kGegSource,
    kVp1A,
    kVp1B,
    kVp1Source,
    kVp2A,
    kVp2B,
    kVp2Select, // 70
    kVp2Source,
    kTuneC, // then C#, D, ..., B: 72..83
    kTuneB = kTuneC + 11,
    kClk1Source, // 84
    kClk2Source,
    kTrg1Source,
    kTrg2Source,
    kVc1Source,
    kVc2Source,
    kVc3Source,
    kVc4Source, // 91
    kUseHold,
    kOverRelease,
    kEnvOverRelease,
    kResMix, // 95
    kNumParams
};
static_assert(kNumParams == 96, "the instrument has 96 parameters");

// Value lists shared by several parameters.
enum class ValueList
{
    None,
    Waveforms,
    Footages,
    Polarities,
    Sources,
    ShInputs,
    ReleaseModes,
    Triggers,
    MgWaveforms,
    MgSelection,
    HostDivisions,
    KeyCounts,
    Vp2Inputs,
    MidiControllers
};

struct ParamDefinition
{
    const char* name;
    IParam::Kind kind;
    double defaultValue; // for lists: the index
    double min;
    double max;
    double step;
    const char* label;
    double shape;
    ValueList list;
};

// The definition of parameter idx (0..95).
const ParamDefinition& GetParamDefinition(int idx);
// Entries of a value list; count receives their number.
const char* const* GetValueList(ValueList list, int* count);
// Defines all 96 parameters of a plug-in through the framework's definition forms.
void DefineParameterTable(IPlugBase& plug);
