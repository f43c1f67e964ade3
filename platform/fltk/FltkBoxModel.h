// The window model of a box the backend draws itself (the message box, the
// question box, the Save dialog), so that the window tree holds it as it
// holds every dialog: a top-level model owned by the box's owner, and a
// model for each of its controls that follows the FLTK widget (its text,
// the list's items and selection, the focus, the caret). Whoever reads the
// tree (the accessibility layer) reads these like any other, and a press
// that reaches one of its buttons (BN_CLICKED) runs the widget's callback.
// The focus the models had goes back when the box goes. Private to
// platform/fltk. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/winapi/ListBoxItems.h"
#include "platform/winapi/Window.h"

class Fl_Widget;
class Fl_Window;

class FltkBoxModel {
public:
    // className: "dialog", or "messagebox" for a box that only tells.
    FltkBoxModel(Fl_Window* window, const std::string& className, HWND owner);
    ~FltkBoxModel();
    FltkBoxModel(const FltkBoxModel&) = delete;
    FltkBoxModel& operator=(const FltkBoxModel&) = delete;

    // A control for widget, in tab order: "button", "edit" (an Fl_Input_,
    // ES_READONLY when it is), "listbox" (an Fl_Browser_), "combobox" (an
    // Fl_Choice: its text is the chosen item's) or "static" with the text
    // given (or the widget's label when text is null).
    HWND Add(Fl_Widget* widget, const std::string& className, DWORD style = 0, const char* text = nullptr);
    // A static text at x, y, w, h of the window that no widget stands for
    // (the label FLTK draws beside a field, a box's text: SS_NOPREFIX).
    HWND AddLabel(int x, int y, int w, int h, const std::string& text, DWORD style = 0);
    // The list's items, as the box shows them.
    void SetItems(HWND list, const ListBoxItems& items);
    // The window is shown: the models say so.
    void Shown();
    // The models follow the widgets: after every event on the window.
    void Sync();

    HWND Dialog() const { return dialog_; }
    // The model of a shown box's window, or null.
    static FltkBoxModel* Of(const Fl_Window* window);

    struct Control;
    struct State;

private:
    std::unique_ptr<State> m;
    HWND dialog_;
};
