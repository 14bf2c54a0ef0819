// Bank files (.fxb), both forms, and bank images held in memory (the factory bank's reader).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantrel& plug = fuzz::Instrument();
    plug.LoadBankFile(fuzz::Scratch("input.fxb", data, size));
    if (size > 0 && size < (1u << 20))
    {
        plug.LoadBankImage(data, static_cast<int>(size));
    }
    return 0;
}
