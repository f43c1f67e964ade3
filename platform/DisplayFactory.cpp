// The composition of the platform: the framework on the window system.
#include "platform/DisplayFactory.h"

#include "platform/a11y/AccessibilityBus.h"
#include "platform/fltk/FltkDisplay.h"
#include "platform/session/PortalSaveDialog.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/DesktopSaveDialog.h"
#include "platform/framework/NullDisplay.h"

std::unique_ptr<Display> CreateDisplay(bool headless)
{
    if (headless)
        return std::make_unique<NullDisplay>();
    return std::make_unique<FltkDisplay>();
}

int AfxWinMain(int argc, char** argv)
{
    (void)argc;
    (void)argv;   // the program reads no command line
    if (!DisplayInstalled())
        InstallDisplay(CreateDisplay(false));
    // A screen reader, now or later, reads the program's windows.
    StartAccessibility();
    // Save To shows the desktop's Save dialog where its portal offers one.
    if (!TheDesktopSaveDialog())
        InstallDesktopSaveDialog(std::make_unique<PortalSaveDialog>());
    return AfxRunApp();
}
