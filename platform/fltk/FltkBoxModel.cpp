/*
 * Mirrors an FLTK box as a tree of window models, so that readers of that tree see it like any
 * other dialog. The constructor makes a popup dialog model owned by the given window. Add and
 * AddLabel make one child model per control, with ids counting up from kFirstControlId. Sync
 * copies each widget's text, caret, list position and the focus into its model. State is the
 * dialog model's message target, so a BN_CLICKED sent with a control's id runs that widget's
 * callback. Live() lists every box model for Of to search.
 */
#include "platform/fltk/FltkBoxModel.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include "platform/fltk/FltkBackend.h"
#include "platform/fltk/FltkText.h"
#include "platform/winapi/WinEvent.h"

namespace {
// Control ids of a box's models: the order they were added in, from here.
constexpr int kFirstControlId = 1000;

// Every FltkBoxModel between its constructor and destructor, in creation order; the function-local
// static exists from its first use.
std::vector<FltkBoxModel*>& Live()
{
    static std::vector<FltkBoxModel*> live;
    return live;
}

// Where the window stands, for the models' screen positions.
class WindowOrigin final : public WindowView {
public:
    explicit WindowOrigin(Fl_Window* window) : window_(window) {}
    bool ScreenOrigin(int* x, int* y) override
    {
        // Gives no origin before the window is shown, or on Wayland, where the compositor does not
        // tell where windows stand.
        if (!window_->shown() || !OnX11())
            return false;
        *x = window_->x();
        *y = window_->y();
        return true;
    }

private:
    Fl_Window* window_;
};

// An input field's caret and selection, for its model.
class InputSelection final : public WindowView {
public:
    explicit InputSelection(const Fl_Input_* input) : input_(input) {}
    // A negative mark or cursor is clamped to 0 before the cast, so it cannot wrap to a huge
    // size_t.
    bool Selection(size_t* anchor, size_t* caret) override
    {
        *anchor = static_cast<size_t>(std::max(0, input_->mark()));
        *caret = static_cast<size_t>(std::max(0, CursorOf(*input_)));
        return true;
    }

private:
    const Fl_Input_* input_;
};
}   // namespace

// One entry per Add or AddLabel call, so an entry's index plus kFirstControlId is its model's
// control id.
struct FltkBoxModel::Control {
    Fl_Widget* widget;   // null for a label no widget stands for
    HWND model;
    std::unique_ptr<WindowView> view;
    // The caret last announced, so that Sync reports only changes.
    int cursor = 0, mark = 0;
};

struct FltkBoxModel::State final : public MessageTarget {
    Fl_Window* window = nullptr;
    HWND dialog;
    HWND focusBefore;
    WindowOrigin origin;
    std::vector<Control> controls;

    // focusBefore is read here, before any control model of this box can take the focus.
    explicit State(Fl_Window* w) : window(w), focusBefore(GetFocus()), origin(w) {}

    // A press that reached a button of the box (through its model).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // Example: the third control added carries id 1002, giving index 2. Ids out of range,
            // and labels without a widget, are dropped but still answered with 0.
            const int index = static_cast<int>(LOWORD(wParam)) - kFirstControlId;
            if (index >= 0 && index < static_cast<int>(controls.size()) && controls[index].widget)
                controls[index].widget->do_callback();
            return 0;
        }
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
};

FltkBoxModel::FltkBoxModel(Fl_Window* window, const std::string& className, HWND owner)
    : m(std::make_unique<State>(window))
{
    // The frame is the window's position and size at this moment; Shown takes it again once the
    // window is on screen.
    const RECT frame{window->x(), window->y(), window->x() + window->w(), window->y() + window->h()};
    dialog_ =
        CreateWindowModel(className, window->label() ? window->label() : "", WS_POPUP | WS_CAPTION, 0, nullptr, frame);
    dialog_->owner = owner;
    dialog_->target = m.get();
    dialog_->view = &m->origin;
    m->dialog = dialog_;
    Live().push_back(this);
}

FltkBoxModel::~FltkBoxModel()
{
    Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
    if (IsWindow(dialog_)) {
        // The target is cleared first, so that no message sent while the model is destroyed
        // reaches State.
        dialog_->target = nullptr;
        DestroyWindow(dialog_);
    }
    // The keyboard goes back where it was before the box.
    if (m->focusBefore && IsWindow(m->focusBefore))
        NoteFocus(m->focusBefore);
}

HWND FltkBoxModel::Add(Fl_Widget* widget, const std::string& className, DWORD style, const char* text)
{
    // Ids follow the count of entries, so they stay equal to vector indexes only while entries are
    // never removed.
    const int id = kFirstControlId + static_cast<int>(m->controls.size());
    auto* input = dynamic_cast<Fl_Input_*>(widget);
    if (input && input->readonly())
        style |= ES_READONLY;
    // The caption is the input's current value, else the text given, else the widget's label, else
    // empty.
    const std::string caption = input ? input->value() : text ? text : widget->label() ? widget->label() : "";
    const RECT r{widget->x(), widget->y(), widget->x() + widget->w(), widget->y() + widget->h()};
    HWND control = CreateWindowModel(className, caption, WS_CHILD | WS_VISIBLE | style, id, dialog_, r);
    Control c{widget, control, nullptr};
    if (input) {
        // The Control entry owns this view; the model only borrows the pointer.
        c.view = std::make_unique<InputSelection>(input);
        control->view = c.view.get();
    }
    m->controls.push_back(std::move(c));
    return control;
}

HWND FltkBoxModel::AddLabel(int x, int y, int w, int h, const std::string& text, DWORD style)
{
    const int id = kFirstControlId + static_cast<int>(m->controls.size());
    HWND label =
        CreateWindowModel("static", text, WS_CHILD | WS_VISIBLE | style, id, dialog_, RECT{x, y, x + w, y + h});
    m->controls.push_back(Control{nullptr, label, nullptr});
    return label;
}

void FltkBoxModel::SetItems(HWND list, const ListBoxItems& items)
{
    if (!IsWindow(list) || !list->list)
        return;
    list->list->items = items;
    // Old selection and scroll indexes may not fit the new items, so both start over.
    list->list->cursel = -1;
    list->list->top = 0;
    NotifyWinEvent(EVENT_OBJECT_REORDER, list, OBJID_CLIENT, CHILDID_SELF);
}

void FltkBoxModel::Shown()
{
    if (!IsWindow(dialog_))
        return;
    // The window manager may have placed the window elsewhere than at construction.
    dialog_->rect =
        RECT{m->window->x(), m->window->y(), m->window->x() + m->window->w(), m->window->y() + m->window->h()};
    ShowWindow(dialog_, SW_SHOW);
    Sync();
}

void FltkBoxModel::Sync()
{
    if (!IsWindow(dialog_))
        return;
    for (Control& c : m->controls) {
        if (!c.widget || !IsWindow(c.model))
            continue;
        if (auto* input = dynamic_cast<Fl_Input_*>(c.widget)) {
            // A value change and a caret move are announced separately, each only when it differs
            // from what was last recorded.
            if (c.model->text != input->value()) {
                c.model->text = input->value();
                NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, c.model, OBJID_CLIENT, CHILDID_SELF);
            }
            if (CursorOf(*input) != c.cursor || input->mark() != c.mark) {
                c.cursor = CursorOf(*input), c.mark = input->mark();
                NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, c.model, OBJID_CARET, CHILDID_SELF);
            }
        } else if (auto* choice = dynamic_cast<Fl_Choice*>(c.widget)) {
            const char* chosen = choice->text();
            SendMessageA(c.model, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen ? chosen : ""));
        } else if (auto* browser = dynamic_cast<Fl_Browser*>(c.widget); browser && c.model->list) {
            // The rows shown, which a reader tells as showing (its lines
            // count from 1).
            ListBoxModel& m = *c.model->list;
            // For example, topline 5 becomes row 4; max keeps an empty browser at 0.
            m.top = std::max(0, browser->topline() - 1);
            if (auto* text = dynamic_cast<FltkTextBrowser*>(browser))
                m.visibleRows = text->RowsShown();
            // value() is 0 with no selection, giving -1, which clears cursel directly; a row is
            // set by sending LB_SETCURSEL to the model.
            const int index = browser->value() - 1;
            if (index != c.model->list->cursel) {
                if (index < 0)
                    c.model->list->cursel = -1;
                else
                    SendMessageA(c.model, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
        }
    }
    // The focus, when it is in this box.
    if (Fl_Widget* focus = Fl::focus()) {
        // NoteFocus runs only when the models' focus differs, so repeated Syncs do not report it
        // again.
        for (const Control& c : m->controls)
            if (c.widget == focus && IsWindow(c.model) && GetFocus() != c.model)
                NoteFocus(c.model);
    }
}

FltkBoxModel* FltkBoxModel::Of(const Fl_Window* window)
{
    // Linear search by window.
    for (FltkBoxModel* b : Live())
        if (b->m->window == window)
            return b;
    return nullptr;
}
