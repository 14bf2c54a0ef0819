#pragma once
// The maker's layer between the framework's plug-in base and the product: MIDI queue and held
// keys, program clipboard, global MIDI settings, the MIDI learn table, folders and the
// configuration file, the factory bank, and the operations on programs, settings and tunings.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/IPlugBase.h"
#include "synth/EventQueue.h"
#include "synth/HeldKeyMap.h"

class IGraphics;
namespace platform
{
class UserInterface;
}

class Synth : public IPlugBase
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

    explicit Synth(const IPlugConfig& config);
    ~Synth() override;

    // ---- the six operations a product fills in, in table order ----
    // [construction] Builds the editor object and its controls and attaches it.
    virtual void CreateEditor() {}
    // [any thread] The editor object (none until CreateEditor attached one).
    virtual IGraphics* GetEditorGraphics() { return GetGraphics(); }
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
    // [any thread, instance lock held; the audio thread for learned controllers and program
    // changes] While learning is armed, the changed parameter is the one to learn.
    void OnParamLearn(int paramIdx) noexcept override;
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
    // The default asks the editor to turn its learn switch off at its next idle.
    virtual void OnLearnFinished() noexcept { mLearnSwitchOff.store(true); }
    // [UI thread] Whether a learn step has completed since the last call.
    bool TakeLearnSwitchOff() noexcept { return mLearnSwitchOff.exchange(false); }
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

    // ---- online update check ----
    // [UI thread, blocking for a few seconds at most] Asks the update server (the built-in one,
    // or the configuration's "Online"/"Server") for the newest version and shows the answer
    // through ui, offering the download page when a newer version exists. 0 done, -1 no
    // contact, -2 internal failure, -3 an answer that is no version.
    int CheckForUpdate(platform::UserInterface& ui);
    // The configuration's server setting as read ("host" or "host:port"); empty: built in.
    const std::string& UpdateServerSetting() const { return mUpdateServer; }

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

    // ---- the editor's zoom ----
    // The panel's sizes, in percent of its design size.
    static constexpr std::array<int, 3> kEditorZooms{100, 150, 200};
    // The configuration's "Editor"/"Zoom": 100, 150 or 200; 0 when absent or anything else.
    int ZoomSetting() const { return mZoomSetting; }
    // The zoom that fits a desktop scale: 100 % below 1.25, 150 % below 1.75, else 200 %.
    static int ZoomForDesktopScale(double scale);
    // [UI thread] The zoom the panel takes: the setting, else the one fitting the desktop.
    int StartZoom() const;
    // [UI thread] The zoom chosen in the options menu: written to the configuration and given
    // to the panel (at once where the host agrees to the new size, else at its next opening).
    // False, and nothing changed, for a value that is not one of kEditorZooms.
    bool ChooseEditorZoom(int percent);
    // [UI thread] The host said how much its desktop enlarges (a scale factor): the panel of
    // this instance takes the zoom that fits it, without touching the configuration.
    void OnHostContentScale(double scale) override;

  protected:
    std::atomic<bool> mLearnSwitchOff{false};
    EventQueue mEventQueue;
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
    std::string mUpdateServer;
    int mZoomSetting = 0;
    std::array<std::atomic<int32_t>, kLearnControllers> mLearnTable;
    std::atomic<bool> mLearnArmed{false};
    std::atomic<bool> mUnlearnMode{false};
    std::atomic<int32_t> mLearnController{-1};
    std::atomic<int32_t> mLearnParameter{-1};
    HeldKeyMap mHeldKeys;
};
