// The program and bank file codec on raw bytes: whatever it reads must encode and read back
// to the same record once the declared lengths hold.
#include "vst2/PresetFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vst2::PresetFile file;
    std::string problem;
    if (!vst2::parsePresetFile(data, size, file, problem) || !problem.empty() ||
        !vst2::checkDeclaredLengths(file, problem))
    {
        return 0;
    }
    const std::vector<uint8_t> bytes = vst2::encodePresetFile(file);
    vst2::PresetFile again;
    if (!vst2::parsePresetFile(bytes.data(), bytes.size(), again, problem) || !problem.empty() ||
        !vst2::checkDeclaredLengths(again, problem))
    {
        std::abort();
    }
    if (again.kind != file.kind || again.uniqueId != file.uniqueId || again.chunk != file.chunk ||
        again.programs.size() != file.programs.size())
    {
        std::abort();
    }
    for (size_t p = 0; p < file.programs.size(); ++p)
    {
        if (again.programs[p].values.size() != file.programs[p].values.size())
        {
            std::abort();
        }
    }
    return 0;
}
