#include "platform/FontRasterizer.h"
