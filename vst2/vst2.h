/*
 * The VST 2.4 binary interface, declared from its published facts.
 *
 * How a host drives a plug-in:
 *  1. load   - the host loads the library and calls its entry point (VSTPluginMain, or the
 *              older name main) with its callback; the plug-in returns an AEffect record.
 *  2. open   - effOpen; then effSetSampleRate and effSetBlockSize tell the processing context.
 *  3. resume - effMainsChanged with value 1 (activation); effStartProcess may follow.
 *  4. process- per block: effProcessEvents hands over MIDI with sample offsets, then
 *              processReplacing (float) or processDoubleReplacing (double) renders the block.
 *  5. automate - setParameter/getParameter with normalised values 0..1, from any thread; the
 *              plug-in reports its own changes with audioMasterAutomate.
 *  6. save   - effGetChunk / effSetChunk (index 0: bank, otherwise program) when the plug-in
 *              flags effFlagsProgramChunks.
 *  7. suspend - effMainsChanged with value 0; changing the rate or block size happens here.
 *  8. close  - effClose; the plug-in frees itself. The host then unloads the library.
 *
 * Compiles as C and as C++. Records use the platform's natural alignment, which on every
 * supported target equals the layout hosts expect (pinned by the asserts at the end).
 */
#ifndef VANTREL_VST2_H
#define VANTREL_VST2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* 32-bit x86 hosts call through the C calling convention whatever the compiler's default. */
#if defined(_MSC_VER) && defined(_M_IX86)
#define VST2_CALLBACK __cdecl
#elif defined(__i386__)
#define VST2_CALLBACK __attribute__((cdecl))
#else
#define VST2_CALLBACK
#endif

/* A four-character code with the first character in the most significant byte. */
#define VST2_FOURCC(a, b, c, d)                                                                    \
    ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) |              \
               (uint32_t)(d)))

    enum
    {
        kEffectMagic = VST2_FOURCC('V', 's', 't', 'P'),
        kVstVersion = 2400
    };

    typedef struct AEffect AEffect;

    typedef intptr_t(VST2_CALLBACK* audioMasterCallback)(AEffect* effect, int32_t opcode,
                                                         int32_t index, intptr_t value, void* ptr,
                                                         float opt);
    typedef intptr_t(VST2_CALLBACK* AEffectDispatcherProc)(AEffect* effect, int32_t opcode,
                                                           int32_t index, intptr_t value, void* ptr,
                                                           float opt);
    typedef void(VST2_CALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs,
                                                    float** outputs, int32_t sampleFrames);
    typedef void(VST2_CALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs,
                                                          double** outputs, int32_t sampleFrames);
    typedef void(VST2_CALLBACK* AEffectSetParameterProc)(AEffect* effect, int32_t index,
                                                         float parameter);
    typedef float(VST2_CALLBACK* AEffectGetParameterProc)(AEffect* effect, int32_t index);

    /* The record a plug-in hands to its host. */
    struct AEffect
    {
        int32_t magic; /* kEffectMagic */
        AEffectDispatcherProc dispatcher;
        AEffectProcessProc process; /* accumulating process, unused since 2.4 */
        AEffectSetParameterProc setParameter;
        AEffectGetParameterProc getParameter;
        int32_t numPrograms;
        int32_t numParams;
        int32_t numInputs;
        int32_t numOutputs;
        int32_t flags;
        intptr_t resvd1;
        intptr_t resvd2;
        int32_t initialDelay;
        int32_t realQualities;
        int32_t offQualities;
        float ioRatio;
        void* object; /* the plug-in's own object */
        void* user;   /* free for the host */
        int32_t uniqueID;
        int32_t version;
        AEffectProcessProc processReplacing;
        AEffectProcessDoubleProc processDoubleReplacing;
        char future[56];
    };

    /* AEffect.flags */
    enum
    {
        effFlagsHasEditor = 1 << 0,
        effFlagsCanMono = 1 << 3, /* deprecated, still reported by plug-ins that accept one input */
        effFlagsCanReplacing = 1 << 4,
        effFlagsProgramChunks = 1 << 5,
        effFlagsIsSynth = 1 << 8,
        effFlagsNoSoundInStop = 1 << 9,
        effFlagsCanDoubleReplacing = 1 << 12
    };

    /* Dispatcher opcodes (host to plug-in). */
    enum
    {
        effOpen = 0,
        effClose = 1,
        effSetProgram = 2,
        effGetProgram = 3,
        effSetProgramName = 4,
        effGetProgramName = 5,
        effGetParamLabel = 6,
        effGetParamDisplay = 7,
        effGetParamName = 8,
        effSetSampleRate = 10,
        effSetBlockSize = 11,
        effMainsChanged = 12,
        effEditGetRect = 13,
        effEditOpen = 14,
        effEditClose = 15,
        effEditIdle = 19,
        effIdentify = 22,
        effGetChunk = 23,
        effSetChunk = 24,
        effProcessEvents = 25,
        effCanBeAutomated = 26,
        effString2Parameter = 27,
        effGetProgramNameIndexed = 29,
        effGetInputProperties = 33,
        effGetOutputProperties = 34,
        effGetPlugCategory = 35,
        effSetSpeakerArrangement = 42,
        effSetBypass = 44,
        effGetEffectName = 45,
        effGetVendorString = 47,
        effGetProductString = 48,
        effGetVendorVersion = 49,
        effVendorSpecific = 50,
        effCanDo = 51,
        effGetTailSize = 52,
        effIdle = 53,
        effGetParameterProperties = 56,
        effGetVstVersion = 58,
        effEditKeyDown = 59,
        effEditKeyUp = 60,
        effGetMidiKeyName = 66,
        effBeginSetProgram = 67,
        effEndSetProgram = 68,
        effGetSpeakerArrangement = 69,
        effStartProcess = 71,
        effStopProcess = 72,
        effSetProcessPrecision = 77,
        effGetNumMidiInputChannels = 78,
        effGetNumMidiOutputChannels = 79
    };

    /* Host callback opcodes (plug-in to host). */
    enum
    {
        audioMasterAutomate = 0,
        audioMasterVersion = 1,
        audioMasterCurrentId = 2,
        audioMasterIdle = 3,
        audioMasterGetTime = 7,
        audioMasterProcessEvents = 8,
        audioMasterIOChanged = 13,
        audioMasterSizeWindow = 15,
        audioMasterGetSampleRate = 16,
        audioMasterGetBlockSize = 17,
        audioMasterGetCurrentProcessLevel = 23,
        audioMasterGetAutomationState = 24,
        audioMasterGetVendorString = 32,
        audioMasterGetProductString = 33,
        audioMasterGetVendorVersion = 34,
        audioMasterVendorSpecific = 35,
        audioMasterCanDo = 37,
        audioMasterGetLanguage = 38,
        audioMasterGetDirectory = 41,
        audioMasterUpdateDisplay = 42,
        audioMasterBeginEdit = 43,
        audioMasterEndEdit = 44
    };

    /* effGetPlugCategory answers */
    enum
    {
        kPlugCategUnknown = 0,
        kPlugCategEffect = 1,
        kPlugCategSynth = 2
    };

    /* effSetProcessPrecision values */
    enum
    {
        kVstProcessPrecision32 = 0,
        kVstProcessPrecision64 = 1
    };

    /* String room the host gives for the text opcodes (hosts often give more). */
    enum
    {
        kVstMaxProgNameLen = 24,
        kVstMaxParamStrLen = 8,
        kVstMaxVendorStrLen = 64,
        kVstMaxProductStrLen = 64,
        kVstMaxEffectNameLen = 32
    };

    /* Events */
    enum
    {
        kVstMidiType = 1,
        kVstSysExType = 6
    };

    typedef struct VstEvent
    {
        int32_t type;
        int32_t byteSize;    /* of the rest of the record: sizeof(VstEvent) - 8 */
        int32_t deltaFrames; /* sample offset within the coming block */
        int32_t flags;
        char data[16];
    } VstEvent;

    typedef struct VstMidiEvent
    {
        int32_t type; /* kVstMidiType */
        int32_t byteSize;
        int32_t deltaFrames;
        int32_t flags;
        int32_t noteLength;
        int32_t noteOffset;
        char midiData[4]; /* status, data 1, data 2, zero */
        char detune;
        char noteOffVelocity;
        char reserved1;
        char reserved2;
    } VstMidiEvent;

    typedef struct VstEvents
    {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[2]; /* numEvents pointers in truth */
    } VstEvents;

    /* Time information (audioMasterGetTime; the value argument asks for the flags wanted). */
    typedef struct VstTimeInfo
    {
        double samplePos;
        double sampleRate;
        double nanoSeconds;
        double ppqPos; /* musical position in quarter notes */
        double tempo;  /* beats per minute */
        double barStartPos;
        double cycleStartPos;
        double cycleEndPos;
        int32_t timeSigNumerator;
        int32_t timeSigDenominator;
        int32_t smpteOffset;
        int32_t smpteFrameRate;
        int32_t samplesToNextClock;
        int32_t flags;
    } VstTimeInfo;

    enum
    {
        kVstTransportChanged = 1,
        kVstTransportPlaying = 1 << 1,
        kVstTransportCycleActive = 1 << 2,
        kVstTransportRecording = 1 << 3,
        kVstNanosValid = 1 << 8,
        kVstPpqPosValid = 1 << 9,
        kVstTempoValid = 1 << 10,
        kVstBarsValid = 1 << 11,
        kVstCyclePosValid = 1 << 12,
        kVstTimeSigValid = 1 << 13,
        kVstSmpteValid = 1 << 14,
        kVstClockValid = 1 << 15
    };

    /* Editor rectangle (effEditGetRect). */
    typedef struct ERect
    {
        int16_t top;
        int16_t left;
        int16_t bottom;
        int16_t right;
    } ERect;

    /* Pin properties (effGetInputProperties / effGetOutputProperties). */
    enum
    {
        kVstPinIsActive = 1 << 0,
        kVstPinIsStereo = 1 << 1,
        kVstPinUseSpeaker = 1 << 2
    };

    typedef struct VstPinProperties
    {
        char label[64];
        int32_t flags;
        int32_t arrangementType;
        char shortLabel[8];
        char future[48];
    } VstPinProperties;

/* Can-do strings (effCanDo answers 1 yes, -1 no, 0 don't know). */
#define VST2_CANDO_SEND_EVENTS "sendVstEvents"
#define VST2_CANDO_SEND_MIDI_EVENT "sendVstMidiEvent"
#define VST2_CANDO_RECEIVE_EVENTS "receiveVstEvents"
#define VST2_CANDO_RECEIVE_MIDI_EVENT "receiveVstMidiEvent"
#define VST2_CANDO_RECEIVE_TIME_INFO "receiveVstTimeInfo"

    /* Entry point every plug-in exports. */
    typedef AEffect*(VST2_CALLBACK* VstPluginMainProc)(audioMasterCallback host);

/* Layout pins: these sizes and offsets are what compiled hosts expect. */
#ifdef __cplusplus
#define VST2_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VST2_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

    VST2_STATIC_ASSERT(sizeof(VstEvent) == 32, "VstEvent is 32 bytes");
    VST2_STATIC_ASSERT(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");
    VST2_STATIC_ASSERT(offsetof(VstMidiEvent, midiData) == 24, "midiData at 24");
    VST2_STATIC_ASSERT(sizeof(VstTimeInfo) == 88, "VstTimeInfo is 88 bytes");
    VST2_STATIC_ASSERT(offsetof(VstTimeInfo, flags) == 84, "time flags at 84");
    VST2_STATIC_ASSERT(sizeof(ERect) == 8, "ERect is 8 bytes");
    VST2_STATIC_ASSERT(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
    VST2_STATIC_ASSERT(sizeof(AEffect) == 192, "AEffect is 192 bytes on 64-bit");
    VST2_STATIC_ASSERT(offsetof(AEffect, dispatcher) == 8, "dispatcher at 8");
    VST2_STATIC_ASSERT(offsetof(AEffect, numPrograms) == 40, "numPrograms at 40");
    VST2_STATIC_ASSERT(offsetof(AEffect, flags) == 56, "flags at 56");
    VST2_STATIC_ASSERT(offsetof(AEffect, resvd1) == 64, "resvd1 at 64");
    VST2_STATIC_ASSERT(offsetof(AEffect, object) == 96, "object at 96");
    VST2_STATIC_ASSERT(offsetof(AEffect, uniqueID) == 112, "uniqueID at 112");
    VST2_STATIC_ASSERT(offsetof(AEffect, processReplacing) == 120, "processReplacing at 120");
    VST2_STATIC_ASSERT(offsetof(AEffect, processDoubleReplacing) == 128, "double at 128");
    VST2_STATIC_ASSERT(offsetof(VstEvents, events) == 16, "events at 16 on 64-bit");
#elif UINTPTR_MAX == 0xFFFFFFFFu
VST2_STATIC_ASSERT(sizeof(AEffect) == 144, "AEffect is 144 bytes on 32-bit");
VST2_STATIC_ASSERT(offsetof(AEffect, dispatcher) == 4, "dispatcher at 4");
VST2_STATIC_ASSERT(offsetof(AEffect, numPrograms) == 20, "numPrograms at 20");
VST2_STATIC_ASSERT(offsetof(AEffect, flags) == 36, "flags at 36");
VST2_STATIC_ASSERT(offsetof(AEffect, object) == 64, "object at 64");
VST2_STATIC_ASSERT(offsetof(AEffect, uniqueID) == 72, "uniqueID at 72");
VST2_STATIC_ASSERT(offsetof(AEffect, processReplacing) == 80, "processReplacing at 80");
VST2_STATIC_ASSERT(offsetof(AEffect, processDoubleReplacing) == 84, "double at 84");
VST2_STATIC_ASSERT(offsetof(VstEvents, events) == 8, "events at 8 on 32-bit");
#else
#error "unsupported pointer width"
#endif

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_VST2_H */
