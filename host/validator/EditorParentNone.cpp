// Builds without a window system of their own: the editor check says why it cannot open one.
#include "host/validator/EditorParent.h"

namespace vantrel::host::validator
{

std::unique_ptr<EditorParent> EditorParent::create(std::string& whyNot)
{
    whyNot = "this build of vantrel-render creates no windows";
    return nullptr;
}

} // namespace vantrel::host::validator
