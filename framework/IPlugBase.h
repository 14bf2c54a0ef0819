#pragma once
// The plug-in framework's base: parameters, program slots, the instance lock and the hooks a
// product overrides. It knows nothing of any product and nothing of any plug-in format: a
// binding (framework/vst2/ for VST 2.4) turns its host's calls into these, and the plug-in
// reaches its host through the one IPlugHost the binding attaches.

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/ByteChunk.h"
#include "framework/HostTimeInfo.h"
#include "framework/IParam.h"
#include "framework/IPlugEditor.h"
#include "framework/IPlugHost.h"
#include "midi/MidiMessage.h"

class IGraphics;

// What a product tells the framework about itself.
struct IPlugConfig
{
    int nParams = 0;
    const char* channelIO = "2-2"; // accepted channel configurations, "in-out" pairs
    int nPrograms = 1;
    const char* effectName = "";
    const char* productName = "";
    const char* vendorName = "";
    int vendorVersion = 0x00010000; // major << 16 | minor << 8 | patch
    int uniqueID = 0;
    bool doesMidiIn = false;
    bool doesMidiOut = false;
    bool programsAsChunks = false;
    bool isInstrument = false;
    int latency = 0;
    // Host chunks longer than this are refused unread; far beyond any real state.
    int maxChunkSize = 4 << 20;
};

struct ProgramSlot
{
    static constexpr int kMaxNameLength = 255;
    bool initialized = false;
    std::string name = "empty";
    ByteChunk state;
};

// Where a parameter's new value comes from. One table (kParamRoutes in IPlugBase.cpp) says, per
// source, who hears of the change besides the plug-in's change hook.
enum class ParamSource
{
    Host,          // the host set it, by value or by text
    Editor,        // a control of the panel
    MidiLearn,     // a learned MIDI controller
    ProgramInit,   // "Init": every parameter back to its default
    ProgramRecall, // a program slot or the clipboard read back
    Tuning,        // a built-in tuning or a tuning file
    Chunk,         // a host chunk
    File,          // a program or bank file, the factory bank
    Activation,    // every parameter again when the host resumes
};

// Who is told of a change from one source, in this order: the host (automation), the learn
// step, then (after the change hook) the editor's controls.
struct ParamRoute
{
    bool automate;
    bool learn;
    bool editor;
};
// [any thread] The route of a source.
const ParamRoute& RouteOf(ParamSource source);

// Four bytes "tffp" and version 0x10000 open every host chunk and every file's chunk data.
constexpr int kChunkHeaderSize = 8;
constexpr int kChunkVersion = 0x10000;

class IPlugBase
{
  public:
    explicit IPlugBase(const IPlugConfig& config);
    virtual ~IPlugBase();
    IPlugBase(const IPlugBase&) = delete;
    IPlugBase& operator=(const IPlugBase&) = delete;

    // ---- hooks the product overrides, in table order ----
    // [any thread, instance lock] After a sample-rate or block-size change, and on suspend.
    virtual void Reset() {}
    // [any thread, instance lock held by the caller] After a value was set, from any source
    // (ParamChanged calls it); turns the value into the product's working values.
    virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
    // [any thread, instance lock held by the caller] The learn step's look at a change whose
    // route asks for it, before the change hook.
    virtual void OnParamLearn(int paramIdx) noexcept { (void)paramIdx; }
    // [audio thread, instance lock] nFrames samples on as many inputs and outputs as the
    // configuration's largest "in-out" pair names (channelIO "1-1 2-2": two and two); a channel
    // the host did not give reads as silence, and what is written to one it did not take is
    // dropped.
    virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);
    // [UI thread, instance lock] The host's editor idle.
    virtual void OnIdle() {}
    // [any thread, instance lock] Resume (true) or suspend (false; a reset follows).
    virtual void OnActivate(bool active) { (void)active; }
    // [audio thread, instance lock] Each short message of the host's list, before the block.
    virtual void ProcessMidiMsg(const MidiMessage& msg) { (void)msg; }
    // [any thread, instance lock] State of the live parameters; the default is the bare list
    // of values. Read returns the position after the record, or -1.
    virtual bool WriteProgramState(ByteChunk& chunk) { return SerializeParams(chunk); }
    virtual int ReadProgramState(const ByteChunk& chunk, int startPos)
    {
        return UnserializeParams(chunk, startPos);
    }
    // [any thread, instance lock] The current program changed; the framework's step pushes
    // every parameter to the editor.
    virtual void OnProgramChange() { RedrawParamControls(); }
    virtual void OnProgramListChange() { OnProgramChange(); }
    // [UI thread] The host's scale factor for the plug-in's window (1: none, 2: twice the
    // pixels), for editors that can draw larger. The default ignores it.
    virtual void OnHostContentScale(double scale) { (void)scale; }

    // ---- host services: forwarded to the attached host (no-ops without one) ----
    // [any thread, instance lock] The host records the value (automation).
    void InformHostOfParamChange(int paramIdx, double normalized);
    // [UI thread] Around a gesture on the panel (a knob drag): the host groups the automation
    // in between into one edit.
    void BeginInformHostOfParamChange(int paramIdx);
    void EndInformHostOfParamChange(int paramIdx);
    // [any thread, instance lock] The programs or their names changed.
    void InformHostOfProgramChange();
    // [audio thread] Passes a message to the host's MIDI output.
    bool SendMidiMsg(const MidiMessage& msg) noexcept
    {
        return mHost ? mHost->SendMidi(msg) : false;
    }
    // [audio thread] The host's transport; the defaults when the host says nothing.
    void GetTime(HostTimeInfo& info) noexcept
    {
        if (mHost)
        {
            mHost->GetTime(info);
        }
        else
        {
            info = HostTimeInfo{};
        }
    }
    // [UI thread] Asks the host for a new editor size; false when refused or without a host.
    bool ResizeEditor(int width, int height);
    // Lower-cased host vendor text, asked once (empty without a host).
    const std::string& HostVendor();

    // ---- the binding's side [construction thread, then under the instance lock] ----
    // The host the plug-in talks to; not owned. nullptr detaches it.
    void SetHost(IPlugHost* host) { mHost = host; }
    // The same, with the plug-in owning the binding from then on (deleting the plug-in deletes
    // its binding).
    void AdoptHost(std::unique_ptr<IPlugHost> host);
    IPlugHost* Host() const { return mHost; }
    // The processing context the host announced; the binding calls Reset after a change.
    void SetSampleRate(double rate) { mSampleRate = rate; }
    void SetBlockSize(int size) { mBlockSize = size; }
    void SetActive(bool active) { mActive = active; }

    // ---- parameters ----
    int NParams() const { return static_cast<int>(mParams.size()); }
    // nullptr for an index outside the table.
    IParam* GetParam(int paramIdx);
    const IParam* GetParam(int paramIdx) const;
    // [any thread] The one way to change a parameter: sets it from a normalised value, then
    // ParamChanged, all under one taking of the instance lock. An index outside the table
    // changes nothing.
    void SetParameter(int paramIdx, double normalized, ParamSource source);
    // [any thread] The same with a value in the parameter's own units (a text the host typed).
    void SetParameterValue(int paramIdx, double value, ParamSource source);
    // [any thread, instance lock held by the caller] A value already stored changed: the host,
    // the learn step, the change hook and the editor, as the source's route says.
    void ParamChanged(int paramIdx, ParamSource source);
    // [any thread] Pushes every parameter's value to the editor's controls (no editor:
    // nothing).
    virtual void RedrawParamControls();

    // ---- processing context ----
    double GetSampleRate() const { return mSampleRate; }
    int GetBlockSize() const { return mBlockSize; }
    bool IsActive() const { return mActive; }
    const IPlugConfig& Config() const { return mConfig; }

    // ---- program slots ----
    int NPrograms() const { return static_cast<int>(mPresets.size()); }
    int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
    ProgramSlot* GetPreset(int idx);
    const ProgramSlot* GetPreset(int idx) const;
    // The bare list of values, float64 LE each, index order.
    bool SerializeParams(ByteChunk& chunk);
    int UnserializeParams(const ByteChunk& chunk, int startPos);
    // Bank chunk body: name, initialized byte and record of every slot.
    bool SerializePresets(ByteChunk& chunk);
    int UnserializePresets(const ByteChunk& chunk, int startPos);
    // Stores the live state into the current slot; a non-empty name renames it.
    void ModifyCurrentPreset(const char* name = nullptr);
    // Makes a slot current and loads it; an uninitialised slot becomes a "user preset".
    bool RecallProgramSlot(int idx);
    // Every still uninitialised slot takes the live state under the given name.
    void FillEmptySlots(const char* name = "Empty");
    // Renames slot idx (at most 255 characters).
    void SetPresetName(int idx, const std::string& name);

    // Host chunks: get returns the length (0 on failure) and the address, valid until the
    // next call; set returns true on success.
    int GetHostChunk(bool isProgram, const uint8_t** data);
    bool SetHostChunk(const void* data, int size, bool isProgram);

    // .fxp/.fxb files: false for an empty path, an unopenable file or a refused header.
    bool SaveProgramFile(const std::string& path);
    bool SaveBankFile(const std::string& path);
    bool LoadProgramFile(const std::string& path);
    bool LoadBankFile(const std::string& path);
    // The same, then the program the file names as its current one (bank files of format
    // version 2) becomes current: how a session's bank is restored, as a host restores its
    // bank and its program.
    bool LoadBankFileWithCurrentProgram(const std::string& path);
    // A bank-file image in memory (the factory bank).
    bool LoadBankImage(const uint8_t* bytes, int size);

    // ---- editor ----
    // The editor is one object, seen two ways: GetEditor() as the seam a binding drives
    // (window, size, values), GetGraphics() as what the controls draw on; both null until
    // AttachEditor.
    // [construction thread] Hands the editor object to the plug-in, which owns it from then on
    // and deletes it with itself. The controls may be built before any window exists.
    void AttachEditor(IPlugEditor* editor);
    IPlugEditor* GetEditor() const { return mEditor.get(); }
    IGraphics* GetGraphics() const { return mGraphics; }
    bool HasEditor() const { return mEditor != nullptr; }

    // The one recursive lock of this instance [any thread].
    std::recursive_mutex& Mutex() { return mMutex; }

  protected:
    // [instance lock held] The source of the values a state read (ReadProgramState) applies;
    // program recall unless a chunk or file load says otherwise.
    ParamSource StateSource() const { return mStateSource; }
    // Names the source of state reads for as long as it lives.
    class ScopedStateSource
    {
      public:
        ScopedStateSource(IPlugBase& plug, ParamSource source)
            : mPlug(plug), mBefore(plug.mStateSource)
        {
            plug.mStateSource = source;
        }
        ~ScopedStateSource() { mPlug.mStateSource = mBefore; }
        ScopedStateSource(const ScopedStateSource&) = delete;
        ScopedStateSource& operator=(const ScopedStateSource&) = delete;

      private:
        IPlugBase& mPlug;
        ParamSource mBefore;
    };

    static void PutChunkHeader(ByteChunk& chunk);
    // Offset after a chunk header at pos, and its version (0 without a header).
    static int ReadChunkHeader(const ByteChunk& chunk, int pos, int* version);
    bool HostNeedsProgramChunksOnly();
    // The reading behind SetHostChunk; may leave a refused chunk half applied.
    bool ReadHostChunk(const void* data, int size, bool isProgram);

    // Declared before the editor, so the editor goes first and may still tell the host.
    std::unique_ptr<IPlugHost> mOwnedHost;
    IPlugHost* mHost = nullptr;
    IPlugConfig mConfig;
    std::vector<std::unique_ptr<IParam>> mParams;
    std::vector<ProgramSlot> mPresets;
    int mCurrentPresetIdx = 0;
    ByteChunk mProgramChunk;
    ByteChunk mBankChunk;
    IGraphics* mGraphics = nullptr;
    std::unique_ptr<IPlugEditor> mEditor;

  private:
    std::recursive_mutex mMutex;
    ParamSource mStateSource = ParamSource::ProgramRecall;
    double mSampleRate = 44100.0;
    int mBlockSize = 1024;
    bool mActive = false;
};
