// Program files (.fxp), both the chunk form and the parameter list.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantrel& plug = fuzz::Instrument();
    plug.LoadProgramFile(fuzz::Scratch("input.fxp", data, size));
    return 0;
}
