#include "framework/IPlugBase.h"

// Program (.fxp) and bank (.fxb) files. Not written yet: every operation reports failure.

bool IPlugBase::SaveProgramFile(const std::string& path)
{
    (void)path;
    return false;
}

bool IPlugBase::SaveBankFile(const std::string& path)
{
    (void)path;
    return false;
}

bool IPlugBase::LoadProgramFile(const std::string& path)
{
    (void)path;
    return false;
}

bool IPlugBase::LoadBankFile(const std::string& path)
{
    (void)path;
    return false;
}

bool IPlugBase::LoadBankImage(const uint8_t* bytes, int size)
{
    (void)bytes;
    (void)size;
    return false;
}
