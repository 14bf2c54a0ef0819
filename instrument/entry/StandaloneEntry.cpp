// The standalone program's entry: Vantrel as a JACK client with its panel in a window of its
// own. This file picks the binding of this binary; the instrument itself knows no format.

#include <memory>
#include <string>
#include <vector>

#include "Version.h"
#include "framework/standalone/StandaloneApp.h"
#include "instrument/Vantrel.h"
#include "platform/ProcessLock.h"

namespace
{
// Beside the configuration file, in the same settings folder.
constexpr const char* kStateFileName = "vantrel-standalone.fxb";

std::string stateFileOf(IPlugBase& plug)
{
    const std::string& settings = static_cast<Vantrel&>(plug).ConfigurationFilePath();
    const size_t folderEnd = settings.find_last_of("/\\");
    const std::string folder =
        folderEnd == std::string::npos ? std::string() : settings.substr(0, folderEnd + 1);
    return folder + kStateFileName;
}
} // namespace

int main(int argc, char** argv)
{
    standalone::StandaloneProduct product;
    product.name = "Vantrel";
    product.version = VANTREL_VERSION_TEXT;
    product.create = []() -> std::unique_ptr<IPlugBase>
    {
        platform::ProcessLock lock;
        return std::make_unique<Vantrel>();
    };
    product.stateFile = stateFileOf;
    return standalone::runStandalone(std::vector<std::string>(argv + 1, argv + argc), product);
}
