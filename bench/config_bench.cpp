// Reading the settings file: an ordinary file, and files grown large with lines we do not own
// (up to the largest that is still read, and one far beyond it, which is refused unread).
//
// Argument: the file's size in KiB.

#include "instrument/Vantrel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
void BM_ReadConfiguration(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    auto plug = std::make_unique<Vantrel>();
    {
        std::ofstream file(plug->ConfigurationFilePath(), std::ios::binary);
        file << "[Startup Bank]\nFile=\n[MIDI Global]\nMIDI Thru=true\n[MIDI Control]\nCC7=3\n";
        const std::string line = "; " + std::string(1021, 'x') + "\n";
        for (int64_t i = 1; i < state.range(0); ++i)
        {
            file << line;
        }
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plug->ReadConfiguration());
    }
    plug.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadConfiguration)
    ->Arg(1)
    ->Arg(256)
    ->Arg(1023)
    ->Arg(10 * 1024)
    ->Unit(benchmark::kMillisecond);
} // namespace
