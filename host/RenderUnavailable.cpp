// `render` in builds without libsndfile and libsmf (the Windows cross build).
#include "host/Commands.h"

namespace vantrel::host
{

int runRender(const std::vector<std::string>&)
{
    reportError("render is not part of this build: it needs libsndfile and libsmf");
    return kExitFailure;
}

} // namespace vantrel::host
