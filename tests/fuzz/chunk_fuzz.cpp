// Host chunks: the first byte picks the program (odd) or bank (even) form, the rest is the
// chunk as a host would hand it over.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantrel& plug = fuzz::Instrument();
    if (size < 1 || size > (1u << 20))
    {
        return 0;
    }
    plug.SetHostChunk(data + 1, static_cast<int>(size - 1), (data[0] & 1) != 0);
    // Whatever was read, the instrument still writes both chunks.
    const uint8_t* out = nullptr;
    plug.GetHostChunk(true, &out);
    plug.GetHostChunk(false, &out);
    return 0;
}
