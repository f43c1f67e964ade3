#include "platform/fltk/FltkDisplay.h"

#include <atomic>
#include <chrono>
#include <map>

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include "platform/fltk/FltkBackend.h"
#include "platform/fltk/FltkBoxModel.h"
#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkEventHook.h"
#include "platform/fltk/FltkSaveDialog.h"
#include "platform/fltk/FltkMessageBox.h"
#include "platform/fltk/FltkQuestionBox.h"
#include "platform/framework/NullDisplay.h"
#include "platform/winapi/Bitmap.h"
#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/KeyboardHook.h"
#include "platform/winapi/Resources.h"
#include "platform/winapi/WinEvent.h"

// Not FltkSupport.h: the views' helpers are no business of this file.
void FitDialogFont();
void ClampToScreen(int* x, int* y, int w, int h);
void NoteKeyboardFocus(Fl_Window* window, bool has);

namespace {
// The display once connected: views, waiting and boxes on the X server.
class Screen final : public Display {
public:
    Screen(DisplayHost& host, Fl_RGB_Image* icon) : host_(host), icon_(icon) {}
    bool Open(DisplayHost&) override { return true; }   // FltkDisplay connected it
    std::string LastError() const override { return std::string(); }
    void CreateViews(HWND dialog) override;
    void WaitForEvents(int timeoutMs, std::vector<pollfd>* watch) override;
    void Wake() override { Fl::awake(); }
    int MessageBox(HWND owner, const CString& caption, const CString& text, UINT type) override;
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override;
    bool AskYesNo(HWND owner, const CString& caption, const CString& text) override;
    std::string ExternalWindowHandle(HWND window) override;

private:
    DisplayHost& host_;
    Fl_RGB_Image* icon_;
};
}   // namespace

struct FltkDisplay::State {
    std::string error;
    bool detectableRepeat = false;
    std::unique_ptr<Bitmap> icon;
    std::unique_ptr<Fl_RGB_Image> iconImage;
    FltkEventHook hook;
    std::map<int, KeyboardHookEvent> pressedKeys;   // by FLTK's key, until released
    DisplayHost* host = nullptr;
    NullDisplay offline;
    std::unique_ptr<Screen> screen;
    // What the calls go to: offline until Open connected, then screen.
    // Read from any thread by Wake.
    std::atomic<Display*> active{&offline};

    int Dispatch(int event, Fl_Window* window);
};

namespace {
// The X class of every window of the program (WM_CLASS "brisola",
// "Brisola"), so a desktop matches them to its entry (StartupWMClass).
constexpr const char* kWindowClass = "brisola";

// FLTK's dispatch hook is a plain function: it reaches the one open display
// through this.
FltkDisplay::State* g_open = nullptr;

int DispatchTrampoline(int event, Fl_Window* window)
{
    if (!g_open)
        return Fl::handle_(event, window);
    return g_open->Dispatch(event, window);
}

// The key being handled, as a hook on the whole keyboard sees it. A
// release carries what its press carried (the text a press typed goes with
// no release, but a reader matches the two by keysym and name: KP_Add's
// press and release are both "KP_Add", Shift+1's both "exclam").
KeyboardHookEvent HookedKey(int event, UINT vk, std::map<int, KeyboardHookEvent>* pressed)
{
    KeyboardHookEvent key;
    key.down = event == FL_KEYDOWN;
    key.vk = vk;
    const int flKey = Fl::event_key();
    key.keysym = static_cast<unsigned>(flKey);
    const int state = Fl::event_state();
    key.modifiers = ((state & FL_SHIFT) ? kKeyShift : 0) | ((state & FL_CAPS_LOCK) ? kKeyCapsLock : 0) |
                    ((state & FL_CTRL) ? kKeyControl : 0) | ((state & FL_ALT) ? kKeyAlt : 0) |
                    ((state & FL_NUM_LOCK) ? kKeyNumLock : 0) | ((state & FL_META) ? kKeySuper : 0);
    if (key.down && Fl::event_length() > 0)
        key.text.assign(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
    // A key of the main block names what it types ('A' with Shift); a
    // keypad key keeps its own keysym, as the display system reports it.
    if (flKey < 0x100 && key.text.size() == 1 && static_cast<unsigned char>(key.text[0]) >= 0x20 &&
        static_cast<unsigned char>(key.text[0]) < 0x7F)
        key.keysym = static_cast<unsigned char>(key.text[0]);
    if (!key.down) {
        auto it = pressed->find(flKey);
        if (it != pressed->end()) {
            key.keysym = it->second.keysym;
            key.text = it->second.text;
            pressed->erase(it);
        }
    }
    KeyHardwareCode(key.keysym, &key.keycode);
    key.keysymName = KeysymName(key.keysym);
    key.time = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    if (key.down)
        (*pressed)[flKey] = key;
    return key;
}

bool IsInput(int event)
{
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_MOUSEWHEEL: return true;
    default: return false;
    }
}
}   // namespace

int FltkDisplay::State::Dispatch(int event, Fl_Window* window)
{
    if (event == FL_FOCUS || event == FL_UNFOCUS)
        NoteKeyboardFocus(window, event == FL_FOCUS);
    // Every key of every window of ours goes past the keyboard's hooks first
    // (a screen reader keeps its own keys).
    if ((event == FL_KEYDOWN || event == FL_KEYUP) && KeyboardHooked() &&
        CallKeyboardHooks(HookedKey(event, FltkEventHook::VirtualKey(Fl::event_key()), &pressedKeys)))
        return 1;
    if (FltkBoxModel* box = FltkBoxModel::Of(window)) {
        const int handled = Fl::handle_(event, window);
        if (FltkBoxModel::Of(window) == box) {
            box->Sync();
            if (event == FL_FOCUS)
                NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, box->Dialog(), OBJID_WINDOW, CHILDID_SELF);
        }
        return handled;
    }
    auto* dw = dynamic_cast<FltkDialogWindow*>(window);
    if (!dw || !dw->model())
        return Fl::handle_(event, window);
    HWND dialog = dw->model();
    if (event == FL_FOCUS) {
        const int handled = Fl::handle_(event, window);
        if (dw->model())
            NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, dw->model(), OBJID_WINDOW, CHILDID_SELF);
        return handled;
    }
    // FLTK's shortcuts ("&" letters, Escape closing the window) have no
    // place in a dialog.
    if (event == FL_SHORTCUT)
        return 1;
    // A disabled window (the owner of a modal box) takes no input.
    if (IsInput(event) && !dialog->enabled)
        return 1;
    MSG msg;
    if (!hook.Translate(event, dialog, &msg))
        return Fl::handle_(event, window);
    if (host->PreTranslate(dialog, &msg))
        return 1;
    if (!dw->model())
        return 1;   // the window went while the message was handled
    if (msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) {
        // Alt combinations are system keys: no character reaches the
        // control. Alt+F4 closes, as the system's default did.
        if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && !(msg.lParam & (LPARAM(1) << 30)))
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 1;
    }
    return Fl::handle_(event, window);
}

FltkDisplay::FltkDisplay() : m(std::make_unique<State>()) {}

FltkDisplay::~FltkDisplay()
{
    // The windows stay: this may run at exit, after FLTK is gone.
    if (g_open == m.get()) {
        g_open = nullptr;
        Fl::event_dispatch(nullptr);
    }
}

bool FltkDisplay::Open(DisplayHost& host)
{
    if (m->screen)
        return true;
    ReadFltkOptionsWithoutWriting();
    if (!OpenScreenConnection(&m->error, &m->detectableRepeat))
        return false;
    m->host = &host;
    g_open = m.get();
    Fl_Window::default_xclass(kWindowClass);
    // Lets Fl::awake() from other threads (the audio side posting) wake Fl::wait.
    Fl::lock();
    SetScreenDpi(ScreenDpiForDialogs());
    Fl::scrollbar_size(ScrollBarPixels());
    FitDialogFont();
    Fl::event_dispatch(DispatchTrampoline);
    ActivateDialogsWhenMapped();
    m->icon = LoadBitmapResource(MainIconId());
    if (m->icon)
        m->iconImage = std::make_unique<Fl_RGB_Image>(m->icon->rgb.data(), m->icon->width, m->icon->height, 3);
    m->screen = std::make_unique<Screen>(host, m->iconImage.get());
    m->active = m->screen.get();
    return true;
}

std::string FltkDisplay::LastError() const { return m->error; }

bool FltkDisplay::DetectableAutoRepeat() const { return m->detectableRepeat; }

void FltkDisplay::CreateViews(HWND dialog) { m->active.load()->CreateViews(dialog); }

void FltkDisplay::WaitForEvents(int timeoutMs, std::vector<pollfd>* watch)
{
    m->active.load()->WaitForEvents(timeoutMs, watch);
}

void FltkDisplay::Wake() { m->active.load()->Wake(); }

int FltkDisplay::MessageBox(HWND owner, const CString& caption, const CString& text, UINT type)
{
    return m->active.load()->MessageBox(owner, caption, text, type);
}

bool FltkDisplay::ChooseSaveFile(const FileChooserRequest& request, std::string* chosen)
{
    return m->active.load()->ChooseSaveFile(request, chosen);
}

bool FltkDisplay::AskYesNo(HWND owner, const CString& caption, const CString& text)
{
    return m->active.load()->AskYesNo(owner, caption, text);
}

std::string FltkDisplay::ExternalWindowHandle(HWND window) { return m->active.load()->ExternalWindowHandle(window); }

void Screen::CreateViews(HWND dialog)
{
    if (!IsWindow(dialog) || dialog->view)
        return;
    // An owned dialog (a modal one has an owner, not a parent) is placed
    // relative to its owner's client area, and kept on the screen.
    int x = dialog->rect.left, y = dialog->rect.top;
    HWND owner = dialog->parent ? dialog->parent : dialog->owner;
    FltkDialogWindow* ownerWindow = nullptr;
    if (owner && IsWindow(owner))
        ownerWindow = dynamic_cast<FltkDialogWindow*>(owner->view);
    if (ownerWindow) {
        x += ownerWindow->x();
        y += ownerWindow->y();
        ClampToScreen(&x, &y, dialog->rect.right - dialog->rect.left, dialog->rect.bottom - dialog->rect.top);
    }
    auto* window = new FltkDialogWindow(dialog, x, y, icon_);
    if (ownerWindow)
        MarkOwnedWindow(window);
    if (dialog->visible) {
        window->show();
        WindowShown();
    }
}

namespace {
// FLTK's wait returns when a watched descriptor is ready; what it is ready
// for is asked after.
void DescriptorReady(FL_SOCKET, void*) {}
}   // namespace

void Screen::WaitForEvents(int timeoutMs, std::vector<pollfd>* watch)
{
    if (watch)
        for (const pollfd& p : *watch)
            Fl::add_fd(p.fd,
                       ((p.events & POLLIN) ? FL_READ : 0) | ((p.events & POLLOUT) ? FL_WRITE : 0) |
                           ((p.events & POLLPRI) ? FL_EXCEPT : 0),
                       DescriptorReady);
    // Without a timeout FLTK sleeps until an X event, an Fl::awake, one of
    // its timers or a watched descriptor.
    Fl::wait(timeoutMs < 0 ? 1e20 : timeoutMs / 1000.0);
    if (watch && !watch->empty()) {
        for (const pollfd& p : *watch)
            Fl::remove_fd(p.fd);
        poll(watch->data(), watch->size(), 0);
    }
}

int Screen::MessageBox(HWND owner, const CString& caption, const CString& text, UINT)
{
    return FltkMessageBox::Run(owner, static_cast<const char*>(caption), static_cast<const char*>(text), host_);
}

bool Screen::ChooseSaveFile(const FileChooserRequest& request, std::string* chosen)
{
    return FltkSaveDialog::Run(request, chosen, host_);
}

std::string Screen::ExternalWindowHandle(HWND window)
{
    auto* view = window && IsWindow(window) ? dynamic_cast<Fl_Window*>(window->view) : nullptr;
    return view ? ExportedWindowHandle(view) : std::string();
}

bool Screen::AskYesNo(HWND owner, const CString& caption, const CString& text)
{
    return FltkQuestionBox::Run(owner, static_cast<const char*>(caption), static_cast<const char*>(text), host_);
}
