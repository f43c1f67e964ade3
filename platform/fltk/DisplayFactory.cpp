// The one choice of display backend.
#include "platform/framework/Display.h"
#include "platform/fltk/FltkDisplay.h"

std::unique_ptr<Display> CreateDisplay(bool headless)
{
    if (headless)
        return std::make_unique<Display>();
    return std::make_unique<FltkDisplay>();
}
