// Builds without a window system of their own: the editor check says why it cannot open one.
#include "platform/EditorParent.h"

namespace platform
{

std::unique_ptr<EditorParent> EditorParent::create(std::string& whyNot)
{
    whyNot = "this build of vantrel-render creates no windows";
    return nullptr;
}

} // namespace platform
