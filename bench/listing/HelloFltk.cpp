// The least FLTK program with a window: the peer for start-up time and RSS.
// show() without arguments: no resource database, the lowest bar.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

int main()
{
    Fl_Window window(320, 240, "hello");
    Fl_Button button(110, 100, 100, 30, "Hello");
    window.end();
    window.show();
    return Fl::run();
}
