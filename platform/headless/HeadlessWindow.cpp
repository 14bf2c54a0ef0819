#include "platform/EditorWindow.h"
