// The desktop's Save dialog through the XDG desktop portal
// (org.freedesktop.portal.FileChooser.SaveFile on the session bus), spoken
// through GIO's GDBus. The calls go out and their answers come back in
// GLib's default context, which the message loop's one sleep runs
// (GlibSleep.h): Run runs a modal loop of the framework until the answer
// came, so posted messages are handled meanwhile and nothing wakes the
// program while the user is in the dialog. Unavailable (soon: the portal
// has kOpenBoundMs to say it shows the dialog) without a session bus, a
// portal or its FileChooser; a portal, or its backend, that leaves the bus
// while the dialog is open fails. UI thread.
#pragma once

#include "platform/framework/DesktopSaveDialog.h"

class PortalSaveDialog final : public DesktopSaveDialog {
public:
    // How long the portal may take to say that it shows the dialog; a
    // dialog that shows later is closed, and the program's own opens.
    static constexpr int kOpenBoundMs = 750;

    DesktopSaveAnswer Run(const DesktopSaveRequest& request) override;
};
