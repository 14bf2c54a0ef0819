#include "synth/Synth.h"

#include <cmath>

#include "platform/EditorWindow.h"
#include "platform/Paths.h"
#include "platform/Resources.h"

namespace
{
constexpr const char* kConfigurationFolderName = "HarrowLaneMusic";
constexpr const char* kConfigurationFileName = "vantrel.ini";
} // namespace

Synth::Synth(const IPlugConfig& config) : IPlugBase(config)
{
    for (auto& entry : mLearnTable)
    {
        entry.store(-1);
    }
    // The process locale is left alone: numbers are printed and parsed without it.
    mPluginFolder = platform::LibraryFolder();
    const std::string configurationFolder =
        platform::UserSettingsFolder() + kConfigurationFolderName;
    platform::CreateFolder(configurationFolder);
    mConfigurationFilePath =
        configurationFolder + platform::PathSeparator() + kConfigurationFileName;
    mDocumentsFolder = platform::DocumentsFolder();
    mProgramFilesFolder = mDocumentsFolder;
    if (platform::PathExists(mConfigurationFilePath))
    {
        ReadConfiguration();
    }
    else
    {
        platform::CreateEmptyFile(mConfigurationFilePath);
    }
}

int Synth::ZoomForDesktopScale(double scale)
{
    // Thresholds halfway between the sizes: a desktop at 125 % already reads the 100 % panel
    // as small, one at 175 % is nearer to double than to one and a half.
    if (!(scale >= 1.25)) // NaN too
    {
        return 100;
    }
    return scale < 1.75 ? 150 : 200;
}

int Synth::StartZoom() const
{
    if (mZoomSetting != 0)
    {
        return mZoomSetting;
    }
    return ZoomForDesktopScale(platform::DesktopScale());
}

void Synth::OnHostContentScale(double scale)
{
    if (IPlugEditor* editor = GetEditor())
    {
        editor->SetZoom(ZoomForDesktopScale(scale));
    }
}

Synth::~Synth() = default;

void Synth::LoadStartupOrFactoryBank()
{
    if (LoadBankFile(mStartupBankPath))
    {
        return;
    }
    mStartupBankPath.clear();
    platform::ResourceData bank;
    if (platform::FindLibraryResource("PROGDATA", "PROGINIT", &bank))
    {
        LoadBankResource(bank.data, static_cast<int>(bank.size));
    }
}

bool Synth::LoadBankResource(const uint8_t* bytes, int size)
{
    return LoadBankImage(bytes, size);
}

void Synth::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    mEventQueue.Resize(GetBlockSize());
    mEventQueue.Clear();
    mHeldKeys.Clear();
    mControlPeriodCounter = 0;
    mLearnArmed.store(false);
    // One control period is a millisecond of whole samples; never less than one sample.
    const int period = static_cast<int>(std::trunc(GetSampleRate())) / 1000;
    mControlPeriod = period < 1 ? 1 : period;
}

void Synth::OnParamLearn(int paramIdx) noexcept
{
    if (mLearnArmed.load() && paramIdx >= 0 && paramIdx < NParams())
    {
        mLearnParameter.store(paramIdx);
        LearnStep();
    }
}

void Synth::OnActivate(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (active)
    {
        for (int i = 0; i < NParams(); ++i)
        {
            ParamChanged(i, ParamSource::Activation);
        }
    }
}
