// The one choice of display backend: the FLTK display, or the null display
// for runs without a screen.
#pragma once

#include <memory>

#include "platform/framework/Display.h"

// A display not yet opened: FLTK's, or the null one when headless.
std::unique_ptr<Display> CreateDisplay(bool headless);
