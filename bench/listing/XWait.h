// X server waits for list_dir, apart from the framework's headers (Xlib
// has a type named Display too).
#pragma once

// Handles FLTK events until its first window is mapped on the server.
void WaitUntilFirstWindowMapped();
// Draws what FLTK has pending and waits until the server has done it.
void FlushToServer();
