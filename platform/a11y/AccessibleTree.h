// The window tree on ATK: an accessible object for each window model a
// screen reader sees (WindowRoles says which, and what each is) and for each
// item of a list, made when first asked for; the application's root, whose
// children are the top-level windows; and the ATK events of every change the
// window layer notices (WinEvent) and of every key (the keyboard's hook).
// ATK's utility class answers with this root and these listeners, so that
// the AT-SPI bridge reads and forwards them. Started once, when a screen
// reader is on, and kept to the end. UI thread.
#pragma once

class AccessibleTree {
public:
    // Installs the root, ATK's utility class and the hooks. Once.
    static void Start();
    static bool Started();
    // Whether a reader listens for announcements; when none does, what is
    // announced is told through the description of where the reader reads.
    static void SetAnnouncementsHeard(bool heard);
};
