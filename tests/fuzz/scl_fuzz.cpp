// Scala tuning files (.scl).
#include <cstdlib>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantrel& plug = fuzz::Instrument();
    plug.LoadTuningFile(fuzz::Scratch("input.scl", data, size));
    // Whatever was read, every tuning parameter stays inside its range.
    for (int i = kTuneC; i <= kTuneB; ++i)
    {
        const double v = plug.GetParam(i)->Value();
        if (!(v >= -100.0 && v <= 100.0))
        {
            std::abort();
        }
    }
    return 0;
}
