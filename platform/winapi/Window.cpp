/*
 * Keeps every window as an in-memory model, owned by a table keyed by a counting handle, and
 * answers the old system's window calls and messages against that model. SendMessageA hands a
 * message to the window's target when it has one, else to DefWindowProcA. DefWindowProcA handles
 * text itself, then passes list boxes to ListBoxProc and runs the press tracking for buttons. Each
 * state change calls the view's Changed hook and raises a WinEvent, so a view and accessibility
 * clients follow the model. A destroyed window's handle finds no model, which is why the calls
 * test IsWindow before reading fields.
 */
#include "platform/winapi/Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "platform/winapi/DirListing.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/WinEvent.h"

namespace {

// The live windows by handle. Handles count up and are never given again.
struct WindowTable {
    // Erasing an entry frees its model; the key is the handle's value.
    std::unordered_map<uint64_t, std::unique_ptr<HWND__>> live;
    // Pre-incremented on creation, so the first handle is 1 and the value 0 never names a window.
    uint64_t lastHandle = 0;
};

// Never destroyed: a view or an object may still ask for its window while
// the program's statics go at exit.
WindowTable& Windows()
{
    static WindowTable* table = new WindowTable;
    return *table;
}

// DestroyWindow clears this when the focused window goes; GetFocus still tests it with IsWindow.
HWND g_focus = nullptr;

// ASCII case folding, as the list's first-letter search compares.
unsigned char Fold(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // 'Q' becomes 'q'; bytes outside A-Z, including non-ASCII, pass unchanged and so match only
    // exactly.
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

void Changed(HWND hwnd)
{
    if (hwnd->view)
        hwnd->view->Changed();
}

void SetButtonState(HWND button, int state)
{
    // Redraws and reports only a real change, so repeating the same BM_SETSTATE is silent.
    if (state != button->buttonState) {
        button->buttonState = state;
        Changed(button);
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, button, OBJID_CLIENT, CHILDID_SELF);
    }
}

void SetFocusModel(HWND hwnd)
{
    // Skips the FOCUS event when the view reports a focus the model already holds, as after
    // SetFocus calls TakeFocus.
    if (g_focus == hwnd)
        return;
    g_focus = hwnd;
    NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

// Shows the items added since the last commit; the index of the last item.
LRESULT CommitItems(HWND hwnd)
{
    ListBoxModel& m = *hwnd->list;
    // Appended items appear only after this commit, sorted when the list has LBS_SORT.
    m.items.Commit((hwnd->style & LBS_SORT) != 0);
    Changed(hwnd);
    NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
    // With 3 items this returns 2; an empty list gives LB_ERR.
    return m.items.empty() ? LB_ERR : static_cast<LRESULT>(m.items.size() - 1);
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListBoxModel& m = *hwnd->list;
    // Read once; the branches that change the items do not use it afterwards.
    const int count = static_cast<int>(m.items.size());
    switch (message) {
    case LB_RESETCONTENT:
        m.items.Clear();
        // The snapshot and folder are cleared too, so the next LB_DIR does not join files to a
        // folder from an earlier listing.
        m.dirSnapshot.Clear();
        m.fileFolder.clear();
        m.cursel = -1;
        m.top = 0;
        Changed(hwnd);
        NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
        return 0;
    case LB_DIR: {
        // A folder that cannot be read still gets its drives and its way up;
        // the caller learns why it is empty from GetLastError.
        const char* spec = reinterpret_cast<const char*>(lParam);
        // The items are committed even when this returns an error code.
        int error = ListDirectory(static_cast<UINT>(wParam), spec ? spec : "", m.items, m.dirSnapshot);
        // Where the files came from: a view hands a file entry on by its full path.
        if (spec && (wParam & DDL_EXCLUSIVE) == 0) {
            const std::string s(spec);
            // For "c:\sub\*.wav" the cut is at 6 and fileFolder becomes "c:\sub\"; a spec with no
            // separator gives an empty folder.
            const size_t cut = s.find_last_of("\\/");
            m.fileFolder = cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
        }
        LRESULT last = CommitItems(hwnd);
        // Set after the commit's view and event calls, so the caller reads this listing's error.
        SetLastError(static_cast<DWORD>(error));
        return error != 0 ? LB_ERR : last;
    }
    case LB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        m.items.Append(ListBoxItem::kString, text ? text : "");
        CommitItems(hwnd);
        return 0;
    }
    case LB_GETCOUNT: return count;
    case LB_GETCURSEL: return m.cursel;
    case LB_SETCURSEL: {
        // A wParam of -1 becomes -1 and fails the range check with LB_ERR, leaving the selection
        // as it was.
        int i = static_cast<int>(static_cast<intptr_t>(wParam));
        if (i < 0 || i >= count)
            return LB_ERR;
        const bool moved = m.cursel != i;
        m.cursel = i;
        m.EnsureVisible(i);
        Changed(hwnd);
        if (moved)
            NotifyWinEvent(EVENT_OBJECT_SELECTION, hwnd, OBJID_CLIENT, i + 1);
        return i;
    }
    case LB_GETTOPINDEX: return m.top;
    // Any index in range is taken; it is not limited by the visible rows.
    case LB_SETTOPINDEX: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        m.top = i;
        Changed(hwnd);
        return 0;
    }
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(wParam);
        return (i < 0 || i >= count) ? LB_ERR : static_cast<LRESULT>(m.items.Text(i).size());
    }
    case LB_GETTEXT: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        std::string_view text = m.items.Text(i);
        // Copies size+1 bytes with no length given, so the caller's buffer must hold LB_GETTEXTLEN
        // plus one.
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), text.size() + 1);   // views end in NUL
        return static_cast<LRESULT>(text.size());
    }
    default: return 0;
    }
}

}   // namespace

void ListBoxModel::EnsureVisible(int index)
{
    // At least one row even before the view sets visibleRows. With 5 rows and top 0, index 7 gives
    // top 3; index 1 with top 3 gives top 1.
    int rows = std::max(1, visibleRows);
    if (index < top)
        top = index;
    else if (index >= top + rows)
        top = index - rows + 1;
    top = std::max(0, top);
}

HWND CreateWindowModel(const std::string& className, const std::string& text, DWORD style, int id, HWND parent,
                       const RECT& rect)
{
    WindowTable& table = Windows();
    const HWND w = HWND::FromValue(++table.lastHandle);
    // The model is inserted before the fields are set, since each w-> looks the handle up in the
    // table.
    table.live.emplace(w.Value(), std::make_unique<HWND__>());
    w->className = className;
    w->text = text;
    w->style = style;
    w->id = id;
    w->rect = rect;
    w->parent = parent;
    w->visible = (style & WS_VISIBLE) != 0;
    w->enabled = (style & WS_DISABLED) == 0;
    // Only the exact class name "listbox" gets a list model, and so the LB_* handling.
    if (className == "listbox")
        w->list = std::make_unique<ListBoxModel>();
    // Appended, so children stay in creation order.
    if (parent)
        parent->children.push_back(w);
    NotifyWinEvent(EVENT_OBJECT_CREATE, w, OBJID_WINDOW, CHILDID_SELF);
    return w;
}

HWND__* HWND::operator->() const
{
    const WindowTable& table = Windows();
    auto it = table.live.find(m_value);
    // Null for a handle not in the table.
    return it == table.live.end() ? nullptr : it->second.get();
}

// A null handle is FALSE before any lookup.
BOOL IsWindow(HWND hwnd) { return hwnd && Windows().live.count(hwnd.Value()) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // WM_DESTROY goes first; then children are destroyed last first. Each child's own destroy
    // removes it from this list, which shortens the loop.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    while (IsWindow(hwnd) && !hwnd->children.empty())
        DestroyWindow(hwnd->children.back());
    // A target may free the window while handling these messages; then nothing below may touch the
    // model.
    if (!IsWindow(hwnd))
        return TRUE;
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    if (!IsWindow(hwnd))
        return TRUE;
    NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, CHILDID_SELF);
    // Removed from the parent's list so GetDlgItem and the parent's own destroy no longer meet it.
    if (hwnd->parent && IsWindow(hwnd->parent)) {
        auto& sib = hwnd->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    }
    if (g_focus == hwnd)
        g_focus = nullptr;
    // The view forgets the model before the erase frees it.
    if (hwnd->view)
        hwnd->view->Detach();
    Windows().live.erase(hwnd.Value());
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd))
        return 0;
    // With a target set, DefWindowProcA runs only if the target calls it.
    if (hwnd->target)
        return hwnd->target->WindowProc(message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd))
        return 0;
    switch (message) {
    case WM_SETTEXT: {
        // A null lParam clears the text.
        std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        const bool changed = text != hwnd->text;
        hwnd->text = std::move(text);
        Changed(hwnd);
        if (changed)
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
        return TRUE;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(hwnd->text.size());
    case WM_GETTEXT: {
        size_t cap = static_cast<size_t>(wParam);
        if (cap == 0 || !lParam)
            return 0;
        // With cap 5 and text "Hello world", n is 4, the buffer gets "Hell" and a NUL, and 4 is
        // returned.
        size_t n = std::min(cap - 1, hwnd->text.size());
        std::memcpy(reinterpret_cast<char*>(lParam), hwnd->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    default: break;
    }
    // List boxes take every remaining message, so the button code below never sees them.
    if (hwnd->list)
        return ListBoxProc(hwnd, message, wParam, lParam);
    if (hwnd->className == "button") {
        switch (message) {
        case BM_SETSTATE: SetButtonState(hwnd, wParam ? 1 : 0); return 0;
        case BM_GETSTATE: return hwnd->buttonState ? BST_PUSHED : 0;
        // The mouse as the button itself takes it when nothing took it
        // before (a press that reaches it, e.g. through the accessibility
        // bus): pushed while down, a click when let go.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A press on a disabled button leaves buttonDown false, so its release is ignored too.
            if (!hwnd->enabled)
                return 0;
            hwnd->buttonDown = true;
            ButtonTrack(hwnd, true);
            return 0;
        case WM_LBUTTONUP:
            if (!hwnd->buttonDown)
                return 0;
            hwnd->buttonDown = false;
            // A click counts only if the button is enabled when let go.
            ButtonTrackEnd(hwnd, hwnd->enabled);
            return 0;
        default: break;
        }
    }
    return 0;
}

HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsWindow(dialog))
        return nullptr;
    // Direct children only, first match in creation order, so a shared id such as IDC_STATIC finds
    // the earliest.
    for (HWND c : dialog->children)
        if (c->id == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) { return IsWindow(hwnd) ? hwnd->id : 0; }
HWND GetParent(HWND hwnd) { return IsWindow(hwnd) ? hwnd->parent : nullptr; }

BOOL ShowWindow(HWND hwnd, int cmd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    BOOL was = hwnd->visible;
    // Any command other than SW_HIDE shows; the earlier visibility is returned.
    hwnd->visible = cmd != SW_HIDE;
    if (hwnd->view)
        hwnd->view->Show(cmd);
    if (was != static_cast<BOOL>(hwnd->visible))
        NotifyWinEvent(hwnd->visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return was;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!IsWindow(hwnd))
        return FALSE;
    BOOL wasDisabled = !hwnd->enabled;
    hwnd->enabled = enable != FALSE;
    if (hwnd->view)
        hwnd->view->Enable(hwnd->enabled);
    // Equal means the state flipped: was disabled (1) and now enabled (1), or was enabled (0) and
    // now disabled (0).
    if (wasDisabled == static_cast<BOOL>(hwnd->enabled))
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && hwnd->enabled; }

HWND SetFocus(HWND hwnd)
{
    HWND old = g_focus;
    if (IsWindow(hwnd)) {
        // An invalid handle leaves the focus as it is, but the old focus is still returned.
        SetFocusModel(hwnd);
        if (hwnd->view)
            hwnd->view->TakeFocus();
    }
    return old;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }
void NoteFocus(HWND hwnd) { SetFocusModel(hwnd); }

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL /*repaint*/)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // Width and height become right and bottom: (10, 20, 30, 40) gives {10, 20, 40, 60}. The
    // repaint flag is unused; the view's Moved hook redraws.
    hwnd->rect = RECT{x, y, x + width, y + height};
    if (hwnd->view)
        hwnd->view->Moved();
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    return TRUE;
}

HWND GetAncestorRoot(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    // The walk stops at a parent that is no longer a window.
    while (hwnd->parent && IsWindow(hwnd->parent))
        hwnd = hwnd->parent;
    return hwnd;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> tops;
    for (const auto& entry : Windows().live)
        if (!entry.second->parent)
            tops.push_back(HWND::FromValue(entry.first));
    // The map keeps no order; handles count up, so sorting by value gives creation order.
    std::sort(tops.begin(), tops.end());
    return tops;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!IsWindow(hwnd) || !point)
        return FALSE;
    // A child at (10, 20) inside a top-level window at (100, 50) with no view turns point (1, 1)
    // into (111, 71).
    for (; hwnd->parent && IsWindow(hwnd->parent); hwnd = hwnd->parent) {
        point->x += hwnd->rect.left;
        point->y += hwnd->rect.top;
    }
    int x = hwnd->rect.left, y = hwnd->rect.top;
    // The view's return value is ignored; a view that writes nothing leaves the window's own
    // rectangle.
    if (hwnd->view)
        hwnd->view->ScreenOrigin(&x, &y);
    point->x += x;
    point->y += y;
    return TRUE;
}

BOOL DlgDirSelectExA(HWND dialog, LPSTR buffer, int count, int idList)
{
    HWND list = GetDlgItem(dialog, idList);
    if (!list || !list->list || !buffer || count <= 0)
        return FALSE;
    const ListBoxModel& m = *list->list;
    if (m.cursel < 0 || m.cursel >= static_cast<int>(m.items.size()))
        return FALSE;
    const ListBoxItem item = m.items[m.cursel];
    const std::string decoded = item.Decoded();
    // Truncated to count-1 bytes plus the NUL.
    size_t n = std::min(static_cast<size_t>(count - 1), decoded.size());
    std::memcpy(buffer, decoded.data(), n);
    buffer[n] = '\0';
    return item.kind == ListBoxItem::kDrive || item.kind == ListBoxItem::kParent || item.kind == ListBoxItem::kDirectory
               ? TRUE
               : FALSE;
}

void ButtonTrack(HWND button, bool pushed)
{
    if (IsWindow(button) && button->className == "button")
        SetButtonState(button, pushed ? 1 : 0);
}

void ButtonTrackEnd(HWND button, bool click)
{
    if (!IsWindow(button) || button->className != "button")
        return;
    // The button is released before BN_CLICKED, so the parent sees it up.
    SetButtonState(button, 0);
    if (click)
        NotifyParent(button, BN_CLICKED);
}

void NotifyParent(HWND control, UINT code)
{
    if (!IsWindow(control) || !control->parent)
        return;
    // The low word carries the id and the high word the code, each cut to 16 bits; lParam carries
    // the control's handle value.
    SendMessageA(control->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), static_cast<WORD>(code)),
                 static_cast<LPARAM>(control.Value()));
}

namespace {

// Moves the selection as the user did; reports the change as the old list did.
void UserSelect(HWND list, int index)
{
    ListBoxModel& m = *list->list;
    const bool moved = m.cursel != index;
    m.cursel = index;
    m.EnsureVisible(index);
    Changed(list);
    if (moved)
        NotifyWinEvent(EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, index + 1);
    // LBN_SELCHANGE is sent even when the index did not change, as on a click on the selected
    // item.
    if (list->style & LBS_NOTIFY)
        NotifyParent(list, LBN_SELCHANGE);
}

}   // namespace

void ListBoxClick(HWND list, int index, bool doubleClick)
{
    if (!IsWindow(list) || !list->list)
        return;
    const int count = static_cast<int>(list->list->items.size());
    if (index < 0 || index >= count)
        return;
    UserSelect(list, index);
    // The parent's LBN_SELCHANGE handler may have destroyed the list, hence the check.
    if (doubleClick && IsWindow(list) && (list->style & LBS_NOTIFY))
        NotifyParent(list, LBN_DBLCLK);
}

BOOL ListBoxKey(HWND list, UINT vk)
{
    if (!IsWindow(list) || !list->list)
        return FALSE;
    ListBoxModel& m = *list->list;
    const int count = static_cast<int>(m.items.size());
    if (count == 0)
        return FALSE;
    // One row less than a screen, at least 1: 10 visible rows give a page of 9.
    const int page = std::max(1, m.visibleRows - 1);
    const int cur = m.cursel;
    int next;
    switch (vk) {
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    // With no selection every move lands on the first item.
    case VK_PRIOR: next = cur < 0 ? 0 : cur - page; break;
    case VK_NEXT: next = cur < 0 ? 0 : cur + page; break;
    case VK_UP:
    case VK_LEFT: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN:
    case VK_RIGHT: next = cur < 0 ? 0 : cur + 1; break;
    default: return FALSE;
    }
    // With 20 items, selection 15 and page 9, Next gives 24, clamped to 19.
    next = std::clamp(next, 0, count - 1);
    UserSelect(list, next);
    return TRUE;
}

BOOL ListBoxChar(HWND list, char ch)
{
    // isgraph rejects space and control characters.
    if (!IsWindow(list) || !list->list || !std::isgraph(static_cast<unsigned char>(ch)))
        return FALSE;
    ListBoxModel& m = *list->list;
    const int count = static_cast<int>(m.items.size());
    // Starts after the selection and wraps, so the current item is tried last; with no selection
    // (-1) the search starts at item 0.
    for (int k = 1; k <= count; ++k) {
        int i = (m.cursel + k) % count;
        if (i < 0)
            i += count;
        std::string_view t = m.items.Text(i);
        // Items with empty text never match.
        if (!t.empty() && Fold(t[0]) == Fold(ch)) {
            UserSelect(list, i);
            return TRUE;
        }
    }
    return FALSE;
}
