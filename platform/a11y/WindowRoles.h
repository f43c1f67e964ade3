// What a screen reader is told of a window model, taken as the old system
// took it from the window tree: the role from the control's class and
// style, the name from its caption (without "&") or from the static text
// that labels it, and its states. No bus and no toolkit here: the
// accessibility objects (AccessibleObjects) ask these. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/Window.h"

enum class Role {
    kNone,   // not shown to a screen reader (a frame)
    kDialog,
    kAlert,   // a box that only tells: the message box, the question
    kPushButton,
    kToggleButton,   // a picture button the program latches down (the transport keys)
    kList,
    kListItem,
    kLabel,
    kEntry,   // a single-line edit
    kText,    // a multi-line edit
    kComboBox,
    kIcon,
};

struct States {
    bool enabled = false;   // the control and its window take input
    bool visible = false;
    bool showing = false;   // visible, and its window too
    bool focusable = false;
    bool focused = false;
    bool pressed = false;     // a button drawn pushed
    bool isDefault = false;   // the button Enter presses
    bool editable = false;
    bool readOnly = false;
    bool multiLine = false;
    bool active = false;   // a window with the keyboard
    bool modal = false;    // a window that keeps its owner from input
};

Role RoleOf(HWND hwnd);
// The name, in the model's bytes (the caller shows them as text).
std::string NameOf(HWND hwnd);
States StatesOf(HWND hwnd, HWND activeWindow);
// The controls a screen reader sees in window, in tab order: frames left out.
std::vector<HWND> ExposedChildren(HWND window);
// The static text that labels control (on its left on the same line, or
// right above it), or null; and the control a static labels, or null.
HWND LabelOf(HWND control);
HWND LabelledControl(HWND label);
// The list whose name holds this read-only field's text (Save As's folder
// names its list with "Save in:"), or null.
HWND ListPlacedBy(HWND field);
// A dialog's texts that label nothing and are labelled by nothing, in the
// order of the screen (top to bottom, then left to right), one a line: what
// a reader says of the dialog beside its title (About's six lines). Empty
// for other windows.
std::string DescriptionOf(HWND window);
