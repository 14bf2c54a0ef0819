#pragma once
// The maker's layer between the framework's VST plug-in and the product: MIDI queue and held
// keys, program clipboard, global MIDI settings, the MIDI learn table, folders and the
// configuration file, the factory bank, and the operations on programs, settings and tunings.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "framework/IPlugVST.h"
#include "synth/EventQueue.h"
#include "synth/HeldKeyMap.h"

class IGraphics;

class Synth : public IPlugVST
{
  public:
    static constexpr int kLearnControllers = 120;
    static constexpr int kTunedDegrees = 12;
    static constexpr int kBuiltInTunings = 14;

    enum class ConfigWrite
    {
        All,
        MidiThru,
        IgnoreProgramChange
    };
    enum class ConfigRead
    {
        Ok,
        FileDoesNotExist
    };

    Synth(audioMasterCallback host, const IPlugConfig& config);
    ~Synth() override;

    // ---- the six operations a product fills in, in table order ----
    // [construction] Builds the editor window and its controls.
    virtual void CreateEditor() {}
    // [any thread] The editor's graphics object (none until an editor exists).
    virtual IGraphics* GetEditorGraphics() { return mEditorGraphics; }
    // [audio thread, or any thread under the instance lock] Releases every key.
    virtual void AllNotesOff() noexcept {}
    // [construction or UI thread] The startup bank file, else the factory bank.
    virtual void LoadStartupOrFactoryBank();
    // [construction] Defines the parameters.
    virtual void DefineParameters() {}
    // [any thread] Every parameter to its default; the program is named "Init".
    virtual void InitProgram();

    // ---- framework hooks ----
    void Reset() override;
    // [any thread, instance lock; the audio thread for learned controllers and program changes]
    void OnParamChange(int paramIdx) noexcept override;
    void OnActivate(bool active) override;

    // ---- program management ----
    void SelectProgram(int idx);
    void CopyProgram();
    void PasteProgram();
    // Whether a copied program waits in the clipboard (paste does something).
    bool HasProgramInClipboard() const { return mClipboard.Size() > 0; }
    // One automation notification per parameter, index order.
    void ReportAllParameters();
    // [audio thread, instance lock] Program change from MIDI: recalls the slot unless program
    // changes are ignored. Allocates nothing for a slot that holds a record.
    void MidiProgramChange(int program) noexcept;
    // The factory bank stored in the library.
    bool LoadBankResource(const uint8_t* bytes, int size);

    // ---- configuration file ----
    ConfigRead ReadConfiguration();
    void WriteConfiguration(ConfigWrite which);
    void WriteStartupBankSection();
    void WriteProgramFilesPath();
    void SetStartupBank(const std::string& path);
    void UnselectStartupBank();

    // ---- MIDI learn ----
    // [UI thread] Called by the learn switch after every click.
    void ArmLearn(bool armed, bool unlearn);
    // [any thread, instance lock; the audio thread for an arriving controller] Completes a
    // learn once controller and parameter are known.
    void LearnStep() noexcept;
    // [audio thread] Controller 0..119 arriving while learning is armed: consumed here.
    bool TakeLearnController(int controller) noexcept;
    // [any thread] Parameter index assigned to a controller, or -1.
    int LearnedParameter(int controller) const noexcept;
    void SetLearnEntry(int controller, int paramIdx);
    // [any thread, the audio thread included] A learn or unlearn has completed: the editor
    // turns its learn switch off. Must not allocate or throw.
    virtual void OnLearnFinished() noexcept {}
    bool LearnArmed() const noexcept { return mLearnArmed.load(); }
    bool UnlearnMode() const { return mUnlearnMode.load(); }

    // ---- micro-tuning ----
    // [any thread] Sets "Tune C".."Tune B" from built-in tuning index (0..13).
    void ApplyTuning(int index);
    // [any thread] The built-in tuning now in force, or -1.
    int MatchTuning() const;
    static const char* TuningName(int index);
    bool LoadTuningFile(const std::string& path);
    bool SaveTuningFile(const std::string& path, const std::string& description);

    // ---- settings ----
    bool MidiThru() const noexcept { return mMidiThru.load(); }
    void SetMidiThru(bool on) { mMidiThru.store(on); }
    bool IgnoreProgramChange() const noexcept { return mIgnoreProgramChange.load(); }
    void SetIgnoreProgramChange(bool on) { mIgnoreProgramChange.store(on); }
    const std::string& PluginFolder() const { return mPluginFolder; }
    const std::string& DocumentsFolder() const { return mDocumentsFolder; }
    const std::string& ConfigurationFilePath() const { return mConfigurationFilePath; }
    const std::string& StartupBankPath() const { return mStartupBankPath; }
    const std::string& ProgramFilesFolder() const { return mProgramFilesFolder; }
    void SetProgramFilesFolder(const std::string& folder) { mProgramFilesFolder = folder; }
    int ControlPeriod() const { return mControlPeriod; }

  protected:
    IGraphics* mEditorGraphics = nullptr;
    EventQueue mEventQueue;
    void* mLearnSwitch = nullptr; // the editor's learn switch, not owned
    int mCopySource = -1;
    ByteChunk mClipboard;
    std::atomic<bool> mMidiThru{false};
    std::atomic<bool> mIgnoreProgramChange{false};
    int mControlPeriodCounter = 0;
    int mControlPeriod = 0;
    std::string mPluginFolder;
    std::string mDocumentsFolder;
    std::string mConfigurationFilePath;
    std::string mStartupBankPath;
    std::string mProgramFilesFolder;
    std::array<std::atomic<int32_t>, kLearnControllers> mLearnTable;
    std::atomic<bool> mLearnArmed{false};
    std::atomic<bool> mUnlearnMode{false};
    std::atomic<int32_t> mLearnController{-1};
    std::atomic<int32_t> mLearnParameter{-1};
    HeldKeyMap mHeldKeys;
};
