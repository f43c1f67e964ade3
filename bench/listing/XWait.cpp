/*
 * Polls FLTK's first window through Xlib until the server reports it viewable, and flushes FLTK's
 * drawing, then blocks in XSync until the server has processed it.
 */
#include "XWait.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace {

bool Mapped(Fl_Window* window)
{
    if (!window || !window->shown())
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(fl_display, fl_xid(window), &attributes) && attributes.map_state == IsViewable;
}

}   // namespace

void WaitUntilFirstWindowMapped()
{
    while (!Mapped(Fl::first_window()))
        Fl::wait(0.01);
}

void FlushToServer()
{
    Fl::flush();
    XSync(fl_display, False);
}
