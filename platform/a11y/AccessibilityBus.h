// Whether a screen reader is on, and the program on the accessibility bus
// when one is. The desktop's session bus says it (the accessibility bus's
// launcher, org.a11y.Bus: IsEnabled or ScreenReaderEnabled), now or later,
// and then the window tree (AccessibleTree) goes on the accessibility bus
// through ATK's AT-SPI bridge, loaded then. Without a session bus nothing
// happens; without a screen reader the program only listens, in the message
// loop's one sleep: it prints nothing, waits for nothing and wakes up for
// nothing. UI thread.
#pragma once

// Starts listening; once. Before the message loop runs.
void StartAccessibility();
// Whether the tree is on the accessibility bus now (a screen reader asked).
bool AccessibilityOn();
