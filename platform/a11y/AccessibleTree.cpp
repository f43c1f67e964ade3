#include "platform/a11y/AccessibleTree.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <atk/atk.h>

#include "platform/a11y/AccessibleText.h"
#include "platform/a11y/WindowRoles.h"
#include "platform/framework/MessageBox.h"
#include "platform/winapi/KeyboardHook.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/TextBytes.h"
#include "platform/winapi/WinEvent.h"
#include "platform/winapi/Window.h"

namespace {

// ---- The objects -----------------------------------------------------------
//
// One GObject layout for every object: the window model it stands for (by
// handle, so that a model that went is seen as gone), or a list's item.
// The types differ only in the ATK interfaces they answer.

struct Accessible {
    AtkObject parent;
    uint64_t handle;      // the window model; 0 for the application
    int item;             // a list's item index, or -1
    gchar* name;          // what get_name last returned
    gchar* description;   // what get_description last returned
    gchar* told;          // said through the description for a moment (Tell)
    gchar* lastText;      // the text as the last text event told it
    guint lastStates;     // the states the last event told (StateBits)
    AccessibleText* text;
    guint textGeneration;
};

struct AccessibleClass {
    AtkObjectClass parent;
};

HWND ModelOf(const Accessible* a) { return HWND::FromValue(a->handle); }
Accessible* Self(gpointer p) { return reinterpret_cast<Accessible*>(p); }

// The items of each list whose objects are kept while a reader holds them
// (the selected one always): a folder may hold a hundred thousand.
constexpr size_t kKeptItems = 64;

struct Tree {
    AtkObject* root = nullptr;
    std::unordered_map<uint64_t, AtkObject*> objects;   // a reference each
    std::map<std::pair<uint64_t, int>, AtkObject*> items;
    std::list<std::pair<uint64_t, int>> recentItems;   // the latest first
    std::unordered_map<uint64_t, guint> textGenerations;
    HWND active = nullptr;
    HWND focused = nullptr;
    struct KeyListener {
        guint id;
        AtkKeySnoopFunc func;
        gpointer data;
    };
    std::vector<KeyListener> keyListeners;
    guint lastKeyListener = 0;
    struct EventListener {
        guint signal;
        gulong hook;
    };
    std::vector<EventListener> eventListeners;
    std::vector<unsigned> keysDown;   // pressed and not yet released
    uint64_t valuesList = 0;          // a list whose entry's values are to be told
    guint valuesTimer = 0;
    std::string valuesTold;
    std::vector<uint64_t> resetLists;     // relisted since the loop last slept
    std::vector<uint64_t> windowsTold;    // windows whose lists were told on their first activation
    std::vector<uint64_t> latchChanges;   // latched buttons changed since then
    std::unordered_map<uint64_t, bool> latchesTold;
    // Where a reader reads (its locus): the object last focused, or the
    // item last selected; a reference. An old item a relist took away
    // lingers while a reader is told there what came instead.
    AtkObject* locus = nullptr;
    AtkObject* lingering = nullptr;
    bool announcementsHeard = true;   // a reader listens for announcements
    bool started = false;
};

Tree& TheTree()
{
    static Tree* tree = new Tree;   // kept to the end, as ATK keeps its objects
    return *tree;
}

GType AccessibleType();
GType WindowType();
GType ButtonType();
GType TextType();
GType ListType();
GType RootType();
AtkObject* ObjectFor(HWND hwnd);
AtkObject* ItemFor(HWND list, int index);
void ListReset(HWND list);

// The type that answers for a model: the interfaces its role needs.
GType TypeFor(Role role)
{
    switch (role) {
    case Role::kDialog:
    case Role::kAlert: return WindowType();
    case Role::kPushButton:
    case Role::kToggleButton: return ButtonType();
    case Role::kLabel:
    case Role::kEntry:
    case Role::kText:
    case Role::kComboBox: return TextType();
    case Role::kList: return ListType();
    default: return AccessibleType();
    }
}

AtkObject* NewObject(GType type, uint64_t handle, int item)
{
    auto* a = Self(g_object_new(type, nullptr));
    a->handle = handle;
    a->item = item;
    atk_object_initialize(ATK_OBJECT(a), nullptr);
    return ATK_OBJECT(a);
}

bool IsTopLevel(HWND hwnd) { return IsWindow(hwnd) && !hwnd->parent; }

std::vector<HWND> ExposedWindows()
{
    std::vector<HWND> windows;
    for (HWND w : TopLevelWindows())
        if (RoleOf(w) != Role::kNone)
            windows.push_back(w);
    return windows;
}

// The text a model shows, for its Text interface.
const AccessibleText& TextOf(Accessible* a)
{
    HWND hwnd = ModelOf(a);
    const guint generation = TheTree().textGenerations[a->handle];
    if (!a->text || a->textGeneration != generation) {
        delete a->text;
        // A label reads as it shows, without its "&".
        const std::string shown = IsWindow(hwnd) && RoleOf(hwnd) == Role::kLabel ? NameOf(hwnd) : std::string();
        a->text = new AccessibleText(!IsWindow(hwnd)                ? std::string_view()
                                     : RoleOf(hwnd) == Role::kLabel ? std::string_view(shown)
                                                                    : std::string_view(hwnd->text));
        a->textGeneration = generation;
    }
    return *a->text;
}

std::string ItemText(HWND list, int index)
{
    if (!IsWindow(list) || !list->list || index < 0 || index >= static_cast<int>(list->list->items.size()))
        return std::string();
    return std::string(list->list->items.Text(static_cast<size_t>(index)));
}

// ---- States -----------------------------------------------------------------

enum StateBit : guint {
    kEnabled = 1u << 0,
    kVisible = 1u << 1,
    kShowing = 1u << 2,
    kFocused = 1u << 3,
    kPressed = 1u << 4,
    kActive = 1u << 5,
    kSelected = 1u << 6,
};

guint StateBits(Accessible* a)
{
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd))
        return 0;
    if (a->item >= 0) {
        const ListBoxModel& m = *hwnd->list;
        guint bits = kEnabled | kVisible;
        if (a->item >= m.top && a->item < m.top + m.visibleRows && hwnd->visible)
            bits |= kShowing;
        if (a->item == m.cursel)
            bits |= kSelected;
        if (a->item == m.cursel && GetFocus() == hwnd)
            bits |= kFocused;
        return bits;
    }
    const States s = StatesOf(hwnd, TheTree().active);
    const auto bit = [](bool on, StateBit b) { return on ? static_cast<guint>(b) : 0u; };
    return bit(s.enabled, kEnabled) | bit(s.visible, kVisible) | bit(s.showing, kShowing) | bit(s.focused, kFocused) |
           bit(s.pressed, kPressed) | bit(s.active, kActive);
}

// Tells ATK of every state that changed since the last time.
void NotifyStates(AtkObject* object)
{
    Accessible* a = Self(object);
    const guint now = StateBits(a), before = a->lastStates;
    a->lastStates = now;
    static const std::pair<guint, AtkStateType> kStates[] = {
        {kEnabled, ATK_STATE_ENABLED}, {kEnabled, ATK_STATE_SENSITIVE}, {kVisible, ATK_STATE_VISIBLE},
        {kShowing, ATK_STATE_SHOWING}, {kFocused, ATK_STATE_FOCUSED},   {kPressed, ATK_STATE_PRESSED},
        {kActive, ATK_STATE_ACTIVE},   {kSelected, ATK_STATE_SELECTED},
    };
    for (const auto& [bit, state] : kStates)
        if ((now ^ before) & bit)
            atk_object_notify_state_change(object, state, (now & bit) != 0);
}

// ---- AtkObject --------------------------------------------------------------

// Keeps a text told to a reader in the object until it is asked again, as
// UTF-8; a box's "\n\r" is one line end to a reader.
const gchar* KeepText(gchar** slot, std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    g_free(*slot);
    *slot = g_strdup(BytesAsUtf8(text).c_str());
    return *slot;
}

const gchar* GetName(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    std::string name;
    if (a->item >= 0)
        name = ItemText(hwnd, a->item);
    else if (IsWindow(hwnd))
        name = NameOf(hwnd);
    return KeepText(&a->name, std::move(name));
}

AtkObject* GetParent(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd))
        return nullptr;
    if (a->item >= 0)
        return ObjectFor(hwnd);
    if (!hwnd->parent)
        return TheTree().root;
    return ObjectFor(hwnd->parent);
}

gint GetNChildren(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (a->item >= 0 || !IsWindow(hwnd))
        return 0;
    if (hwnd->list)
        return static_cast<gint>(hwnd->list->items.size());
    return static_cast<gint>(ExposedChildren(hwnd).size());
}

AtkObject* RefChild(AtkObject* object, gint index)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (a->item >= 0 || !IsWindow(hwnd) || index < 0)
        return nullptr;
    AtkObject* child = nullptr;
    if (hwnd->list) {
        child = ItemFor(hwnd, index);
    } else {
        const std::vector<HWND> children = ExposedChildren(hwnd);
        if (index < static_cast<gint>(children.size()))
            child = ObjectFor(children[static_cast<size_t>(index)]);
    }
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd))
        return -1;
    if (a->item >= 0)
        return a->item;
    const std::vector<HWND> siblings = hwnd->parent ? ExposedChildren(hwnd->parent) : ExposedWindows();
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

AtkRole GetRole(AtkObject* object)
{
    Accessible* a = Self(object);
    if (a->item >= 0)
        return ATK_ROLE_LIST_ITEM;
    switch (RoleOf(ModelOf(a))) {
    case Role::kDialog: return ATK_ROLE_DIALOG;
    case Role::kAlert: return ATK_ROLE_ALERT;
    case Role::kPushButton: return ATK_ROLE_PUSH_BUTTON;
    case Role::kToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case Role::kList: return ATK_ROLE_LIST;
    case Role::kLabel: return ATK_ROLE_LABEL;
    case Role::kEntry: return ATK_ROLE_ENTRY;
    case Role::kText: return ATK_ROLE_TEXT;
    case Role::kComboBox: return ATK_ROLE_COMBO_BOX;
    case Role::kIcon: return ATK_ROLE_ICON;
    default: return ATK_ROLE_UNKNOWN;
    }
}

AtkStateSet* RefStateSet(AtkObject* object)
{
    Accessible* a = Self(object);
    AtkStateSet* set = atk_state_set_new();
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const guint bits = StateBits(a);
    const auto add = [&](bool on, AtkStateType state) {
        if (on)
            atk_state_set_add_state(set, state);
    };
    add(bits & kEnabled, ATK_STATE_ENABLED);
    add(bits & kEnabled, ATK_STATE_SENSITIVE);
    add(bits & kVisible, ATK_STATE_VISIBLE);
    add(bits & kShowing, ATK_STATE_SHOWING);
    add(bits & kFocused, ATK_STATE_FOCUSED);
    add(bits & kSelected, ATK_STATE_SELECTED);
    if (a->item >= 0) {
        add(true, ATK_STATE_SELECTABLE);
        add(true, ATK_STATE_FOCUSABLE);
        return set;
    }
    const States s = StatesOf(hwnd, TheTree().active);
    add(s.focusable, ATK_STATE_FOCUSABLE);
    add(s.pressed, ATK_STATE_PRESSED);
    add(s.isDefault, ATK_STATE_DEFAULT);
    add(s.active, ATK_STATE_ACTIVE);
    add(s.modal, ATK_STATE_MODAL);
    add(s.editable, ATK_STATE_EDITABLE);
    add(s.readOnly, ATK_STATE_READ_ONLY);
    const Role role = RoleOf(hwnd);
    if (role == Role::kEntry || role == Role::kComboBox)
        add(true, ATK_STATE_SINGLE_LINE);
    if (role == Role::kText || role == Role::kLabel)
        add(true, ATK_STATE_MULTI_LINE);
    if (role == Role::kEntry || role == Role::kText)
        add(true, ATK_STATE_SELECTABLE_TEXT);
    return set;
}

AtkRelationSet* RefRelationSet(AtkObject* object)
{
    AtkRelationSet* set = atk_relation_set_new();
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (a->item >= 0 || !IsWindow(hwnd))
        return set;
    if (HWND label = LabelOf(hwnd))
        atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABELLED_BY, ObjectFor(label));
    if (HWND control = LabelledControl(hwnd))
        atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABEL_FOR, ObjectFor(control));
    return set;
}

// A dialog's free texts, which a reader says with its title.
const gchar* GetDescription(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (a->told)
        return a->told;
    return KeepText(&a->description, a->item < 0 && IsWindow(hwnd) ? DescriptionOf(hwnd) : std::string());
}

// An item's place in its list ("3 of 26"), and a list's size, told with
// them: a reader that counts only the rows it sees would say 15 items.
AtkAttributeSet* GetAttributes(AtkObject* object)
{
    Accessible* a = Self(object);
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd) || !hwnd->list)
        return nullptr;
    const auto attribute = [](const char* name, int value) {
        auto* at = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        at->name = g_strdup(name);
        at->value = g_strdup_printf("%d", value);
        return at;
    };
    AtkAttributeSet* set = nullptr;
    if (a->item >= 0)
        set = g_slist_append(set, attribute("posinset", a->item + 1));
    set = g_slist_append(set, attribute("setsize", static_cast<int>(hwnd->list->items.size())));
    return set;
}

void Finalize(GObject* object);

// ---- AtkComponent -------------------------------------------------------------

// The rectangle on the screen: of the model, or of an item's row.
RECT ScreenRect(Accessible* a)
{
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd))
        return RECT{0, 0, 0, 0};
    POINT p{0, 0};
    ClientToScreen(hwnd, &p);
    RECT r{p.x, p.y, p.x + (hwnd->rect.right - hwnd->rect.left), p.y + (hwnd->rect.bottom - hwnd->rect.top)};
    if (a->item >= 0) {
        // The rows share the list's height, under its border.
        constexpr int kBorder = 2;
        const ListBoxModel& m = *hwnd->list;
        const int rows = std::max(1, m.visibleRows);
        const int rowH = std::max(1, (r.bottom - r.top - 2 * kBorder) / rows);
        const int top = r.top + kBorder + (a->item - m.top) * rowH;
        r = RECT{r.left + kBorder, top, r.right - kBorder, top + rowH};
    }
    return r;
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
{
    Accessible* a = Self(component);
    RECT r = ScreenRect(a);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    *x = r.left;
    *y = r.top;
    HWND hwnd = ModelOf(a);
    if (!IsWindow(hwnd) || coords == ATK_XY_SCREEN)
        return;
    // Relative to the window, or to the parent.
    HWND origin = coords == ATK_XY_WINDOW ? GetAncestorRoot(hwnd) : (a->item >= 0 ? hwnd : hwnd->parent);
    if (!origin)
        return;
    POINT p{0, 0};
    ClientToScreen(origin, &p);
    *x -= p.x;
    *y -= p.y;
}

gboolean GrabFocus(AtkComponent* component)
{
    Accessible* a = Self(component);
    HWND hwnd = ModelOf(a);
    if (a->item >= 0 || !IsWindow(hwnd) || !StatesOf(hwnd, nullptr).focusable || !hwnd->enabled)
        return FALSE;
    SetFocus(hwnd);
    return TRUE;
}

AtkLayer GetLayer(AtkComponent* component)
{
    return IsTopLevel(ModelOf(Self(component))) && Self(component)->item < 0 ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords)
{
    AtkObject* object = ATK_OBJECT(component);
    const gint n = atk_object_get_n_accessible_children(object);
    for (gint i = 0; i < n; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(object, i);
        if (child && atk_component_contains(ATK_COMPONENT(child), x, y, coords))
            return child;
        if (child)
            g_object_unref(child);
    }
    return nullptr;
}

void ComponentInit(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkComponentIface*>(g);
    iface->get_extents = GetExtents;
    iface->grab_focus = GrabFocus;
    iface->get_layer = GetLayer;
    iface->ref_accessible_at_point = RefAccessibleAtPoint;
}

// ---- AtkAction: a button is pressed as the mouse presses it ---------------

gboolean DoAction(AtkAction* action, gint i)
{
    HWND hwnd = ModelOf(Self(action));
    HWND root = GetAncestorRoot(hwnd);
    if (i != 0 || !IsWindow(hwnd) || !hwnd->enabled || !hwnd->visible || !root || !root->enabled)
        return FALSE;
    // Posted, as the mouse's own messages are: the handler may run a dialog
    // of its own, which must not run inside the reader's call.
    const int cx = (hwnd->rect.right - hwnd->rect.left) / 2, cy = (hwnd->rect.bottom - hwnd->rect.top) / 2;
    const LPARAM at = static_cast<LPARAM>((cx & 0xFFFF) | ((cy & 0xFFFF) << 16));
    PostMessageA(hwnd, WM_LBUTTONDOWN, 0x0001, at);
    PostMessageA(hwnd, WM_LBUTTONUP, 0, at);
    return TRUE;
}

gint GetNActions(AtkAction*) { return 1; }
const gchar* GetActionName(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }

void ActionInit(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkActionIface*>(g);
    iface->do_action = DoAction;
    iface->get_n_actions = GetNActions;
    iface->get_name = GetActionName;
}

// ---- AtkText ------------------------------------------------------------------

gchar* GetText(AtkText* text, gint start, gint end) { return g_strdup(TextOf(Self(text)).Slice(start, end).c_str()); }

gint GetCharacterCount(AtkText* text) { return TextOf(Self(text)).Length(); }

// The selection as the view tells it, in characters.
bool SelectionOf(Accessible* a, int* anchor, int* caret)
{
    HWND hwnd = ModelOf(a);
    size_t anchorByte = 0, caretByte = 0;
    if (!IsWindow(hwnd) || !hwnd->view || !hwnd->view->Selection(&anchorByte, &caretByte))
        return false;
    *anchor = AccessibleText::CharOfModelByte(hwnd->text, anchorByte);
    *caret = AccessibleText::CharOfModelByte(hwnd->text, caretByte);
    return true;
}

gint GetCaretOffset(AtkText* text)
{
    int anchor = 0, caret = 0;
    SelectionOf(Self(text), &anchor, &caret);
    return caret;
}

AccessibleText::Unit UnitOf(AtkTextBoundary boundary)
{
    switch (boundary) {
    case ATK_TEXT_BOUNDARY_WORD_START: return AccessibleText::Unit::kWordStart;
    case ATK_TEXT_BOUNDARY_WORD_END: return AccessibleText::Unit::kWordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_START: return AccessibleText::Unit::kSentenceStart;
    case ATK_TEXT_BOUNDARY_SENTENCE_END: return AccessibleText::Unit::kSentenceEnd;
    case ATK_TEXT_BOUNDARY_LINE_START: return AccessibleText::Unit::kLineStart;
    case ATK_TEXT_BOUNDARY_LINE_END: return AccessibleText::Unit::kLineEnd;
    default: return AccessibleText::Unit::kChar;
    }
}

gchar* TextAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    const AccessibleText& t = TextOf(Self(text));
    t.UnitAt(offset, UnitOf(boundary), start, end);
    return g_strdup(t.Slice(*start, *end).c_str());
}

gchar* TextBefore(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    const AccessibleText& t = TextOf(Self(text));
    t.UnitBefore(offset, UnitOf(boundary), start, end);
    return g_strdup(t.Slice(*start, *end).c_str());
}

gchar* TextAfter(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    const AccessibleText& t = TextOf(Self(text));
    t.UnitAfter(offset, UnitOf(boundary), start, end);
    return g_strdup(t.Slice(*start, *end).c_str());
}

gchar* StringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    static const AtkTextBoundary kBoundaries[] = {ATK_TEXT_BOUNDARY_CHAR, ATK_TEXT_BOUNDARY_WORD_START,
                                                  ATK_TEXT_BOUNDARY_SENTENCE_START, ATK_TEXT_BOUNDARY_LINE_START,
                                                  ATK_TEXT_BOUNDARY_LINE_START};
    const int g = std::max(0, std::min(static_cast<int>(granularity), 4));
    return TextAt(text, offset, kBoundaries[g], start, end);
}

gunichar CharacterAt(AtkText* text, gint offset) { return TextOf(Self(text)).CharAt(offset); }

gint GetNSelections(AtkText* text)
{
    int anchor = 0, caret = 0;
    return SelectionOf(Self(text), &anchor, &caret) && anchor != caret ? 1 : 0;
}

gchar* GetSelection(AtkText* text, gint n, gint* start, gint* end)
{
    int anchor = 0, caret = 0;
    if (n != 0 || !SelectionOf(Self(text), &anchor, &caret) || anchor == caret) {
        *start = *end = 0;
        return nullptr;
    }
    *start = std::min(anchor, caret);
    *end = std::max(anchor, caret);
    return g_strdup(TextOf(Self(text)).Slice(*start, *end).c_str());
}

// Where each letter stands is the text layer's; the whole field is told.
void CharacterExtents(AtkText* text, gint, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords)
{
    GetExtents(ATK_COMPONENT(text), x, y, w, h, coords);
}

gint OffsetAtPoint(AtkText*, gint, gint, AtkCoordType) { return 0; }

// One run: the text is drawn in one font.
AtkAttributeSet* RunAttributes(AtkText* text, gint, gint* start, gint* end)
{
    *start = 0;
    *end = TextOf(Self(text)).Length();
    return nullptr;
}

void TextInit(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkTextIface*>(g);
    iface->get_text = GetText;
    iface->get_character_count = GetCharacterCount;
    iface->get_caret_offset = GetCaretOffset;
    iface->get_text_at_offset = TextAt;
    iface->get_text_before_offset = TextBefore;
    iface->get_text_after_offset = TextAfter;
    iface->get_string_at_offset = StringAt;
    iface->get_character_at_offset = CharacterAt;
    iface->get_n_selections = GetNSelections;
    iface->get_selection = GetSelection;
    iface->get_character_extents = CharacterExtents;
    iface->get_offset_at_point = OffsetAtPoint;
    iface->get_run_attributes = RunAttributes;
}

// ---- AtkSelection: a list's selected item -----------------------------------

int SelectedIndex(AtkSelection* selection)
{
    HWND hwnd = ModelOf(Self(selection));
    return IsWindow(hwnd) && hwnd->list ? hwnd->list->cursel : -1;
}

AtkObject* RefSelection(AtkSelection* selection, gint i)
{
    const int selected = SelectedIndex(selection);
    if (i != 0 || selected < 0)
        return nullptr;
    AtkObject* item = ItemFor(ModelOf(Self(selection)), selected);
    return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
}

gint GetSelectionCount(AtkSelection* selection) { return SelectedIndex(selection) >= 0 ? 1 : 0; }
gboolean IsChildSelected(AtkSelection* selection, gint i) { return i >= 0 && i == SelectedIndex(selection); }

void SelectionInit(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkSelectionIface*>(g);
    iface->ref_selection = RefSelection;
    iface->get_selection_count = GetSelectionCount;
    iface->is_child_selected = IsChildSelected;
}

void WindowInit(gpointer, gpointer) {}

// ---- The types ------------------------------------------------------------------

void AccessibleClassInit(gpointer klass, gpointer)
{
    auto* c = ATK_OBJECT_CLASS(klass);
    c->get_name = GetName;
    c->get_parent = GetParent;
    c->get_n_children = GetNChildren;
    c->ref_child = RefChild;
    c->get_index_in_parent = GetIndexInParent;
    c->get_role = GetRole;
    c->ref_state_set = RefStateSet;
    c->ref_relation_set = RefRelationSet;
    c->get_attributes = GetAttributes;
    c->get_description = GetDescription;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
}

GType RegisterType(GType parent, const char* name, GClassInitFunc classInit,
                   std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces)
{
    const GTypeInfo info = {sizeof(AccessibleClass), nullptr, nullptr, classInit, nullptr, nullptr,
                            sizeof(Accessible),      0,       nullptr, nullptr};
    const GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
    for (const auto& [iface, init] : interfaces) {
        const GInterfaceInfo iinfo = {init, nullptr, nullptr};
        g_type_add_interface_static(type, iface, &iinfo);
    }
    return type;
}

GType AccessibleType()
{
    static const GType type =
        RegisterType(ATK_TYPE_OBJECT, "BrisolaAccessible", AccessibleClassInit, {{ATK_TYPE_COMPONENT, ComponentInit}});
    return type;
}

GType WindowType()
{
    static const GType type =
        RegisterType(AccessibleType(), "BrisolaWindowAccessible", nullptr, {{ATK_TYPE_WINDOW, WindowInit}});
    return type;
}

GType ButtonType()
{
    static const GType type =
        RegisterType(AccessibleType(), "BrisolaButtonAccessible", nullptr, {{ATK_TYPE_ACTION, ActionInit}});
    return type;
}

GType TextType()
{
    static const GType type =
        RegisterType(AccessibleType(), "BrisolaTextAccessible", nullptr, {{ATK_TYPE_TEXT, TextInit}});
    return type;
}

GType ListType()
{
    static const GType type =
        RegisterType(AccessibleType(), "BrisolaListAccessible", nullptr, {{ATK_TYPE_SELECTION, SelectionInit}});
    return type;
}

GObjectClass* ParentClass() { return G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT)); }

void Finalize(GObject* object)
{
    Accessible* a = Self(object);
    g_free(a->name);
    g_free(a->description);
    g_free(a->told);
    g_free(a->lastText);
    delete a->text;
    ParentClass()->finalize(object);
}

// The application: its windows are its children.
const gchar* RootName(AtkObject*)
{
    static std::string title;
    title = BytesAsUtf8(AfxGetAppTitle().str());
    return title.c_str();
}

gint RootNChildren(AtkObject*) { return static_cast<gint>(ExposedWindows().size()); }

AtkObject* RootRefChild(AtkObject*, gint i)
{
    const std::vector<HWND> windows = ExposedWindows();
    if (i < 0 || i >= static_cast<gint>(windows.size()))
        return nullptr;
    return ATK_OBJECT(g_object_ref(ObjectFor(windows[static_cast<size_t>(i)])));
}

AtkRole RootRole(AtkObject*) { return ATK_ROLE_APPLICATION; }
AtkObject* RootParent(AtkObject*) { return nullptr; }

void RootClassInit(gpointer klass, gpointer)
{
    auto* c = ATK_OBJECT_CLASS(klass);
    c->get_name = RootName;
    c->get_n_children = RootNChildren;
    c->ref_child = RootRefChild;
    c->get_role = RootRole;
    c->get_parent = RootParent;
}

GType RootType()
{
    static const GType type = [] {
        const GTypeInfo info = {sizeof(AtkObjectClass), nullptr, nullptr, RootClassInit, nullptr, nullptr,
                                sizeof(AtkObject),      0,       nullptr, nullptr};
        return g_type_register_static(ATK_TYPE_OBJECT, "BrisolaApplication", &info, GTypeFlags(0));
    }();
    return type;
}

// ---- The objects of the models ---------------------------------------------------

AtkObject* ObjectFor(HWND hwnd)
{
    Tree& t = TheTree();
    const Role role = RoleOf(hwnd);
    if (role == Role::kNone)
        return nullptr;
    auto it = t.objects.find(hwnd.Value());
    if (it != t.objects.end())
        return it->second;
    AtkObject* object = NewObject(TypeFor(role), hwnd.Value(), -1);
    Self(object)->lastStates = StateBits(Self(object));
    t.objects.emplace(hwnd.Value(), object);
    return object;
}

AtkObject* ExistingObject(HWND hwnd)
{
    auto it = TheTree().objects.find(hwnd.Value());
    return it == TheTree().objects.end() ? nullptr : it->second;
}

AtkObject* ItemFor(HWND list, int index)
{
    if (!IsWindow(list) || !list->list || index < 0 || index >= static_cast<int>(list->list->items.size()))
        return nullptr;
    Tree& t = TheTree();
    const auto key = std::make_pair(list.Value(), index);
    t.recentItems.remove(key);
    t.recentItems.push_front(key);
    auto it = t.items.find(key);
    if (it != t.items.end())
        return it->second;
    AtkObject* item = NewObject(AccessibleType(), list.Value(), index);
    Self(item)->lastStates = StateBits(Self(item));
    t.items.emplace(key, item);
    // Beyond the kept ones, the oldest go, but never the selected one.
    while (t.recentItems.size() > kKeptItems) {
        const auto oldest = t.recentItems.back();
        t.recentItems.pop_back();
        HWND owner = HWND::FromValue(oldest.first);
        if (IsWindow(owner) && owner->list && owner->list->cursel == oldest.second)
            continue;
        auto old = t.items.find(oldest);
        if (old != t.items.end()) {
            g_object_unref(old->second);
            t.items.erase(old);
        }
    }
    return item;
}

// Forgets every item object of the list (its items were replaced): a
// reader that still holds one (its place in the list) learns it is gone,
// and so takes the next item as a new place, with its list around it.
void LetGo(AtkObject* item)
{
    Self(item)->handle = 0;
    atk_object_notify_state_change(item, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(item);
}

gboolean LetLingeringGo(gpointer)
{
    Tree& t = TheTree();
    if (t.lingering)
        LetGo(std::exchange(t.lingering, nullptr));
    return G_SOURCE_REMOVE;
}

void DropItems(HWND list)
{
    Tree& t = TheTree();
    for (auto it = t.items.begin(); it != t.items.end();) {
        if (it->first.first == list.Value()) {
            // A reader that hears no announcements is told what the list
            // now shows at its place (Tell): the item stays until then.
            if (it->second == t.locus && !t.announcementsHeard) {
                LetLingeringGo(nullptr);
                t.lingering = it->second;
            } else {
                LetGo(it->second);
            }
            it = t.items.erase(it);
        } else {
            ++it;
        }
    }
    t.recentItems.remove_if([&](const auto& key) { return key.first == list.Value(); });
}

// ---- Changes --------------------------------------------------------------------

// The text events of a changed text: what went and what came, between the
// common head and tail.
void NotifyTextChange(AtkObject* object)
{
    Accessible* a = Self(object);
    if (!ATK_IS_TEXT(object))
        return;
    TheTree().textGenerations[a->handle]++;
    const AccessibleText& now = TextOf(a);
    const AccessibleText before(a->lastText ? a->lastText : "");
    g_free(a->lastText);
    a->lastText = g_strdup(now.Utf8().c_str());
    int head = 0;
    while (head < before.Length() && head < now.Length() && before.CharAt(head) == now.CharAt(head))
        ++head;
    int tail = 0;
    while (tail < before.Length() - head && tail < now.Length() - head &&
           before.CharAt(before.Length() - 1 - tail) == now.CharAt(now.Length() - 1 - tail))
        ++tail;
    const int removed = before.Length() - head - tail, inserted = now.Length() - head - tail;
    if (removed > 0)
        g_signal_emit_by_name(object, "text-remove", head, removed, before.Slice(head, head + removed).c_str());
    if (inserted > 0)
        g_signal_emit_by_name(object, "text-insert", head, inserted, now.Slice(head, head + inserted).c_str());
}

void NotifyNameChange(AtkObject* object) { g_object_notify(G_OBJECT(object), "accessible-name"); }

void SetLocus(AtkObject* object)
{
    Tree& t = TheTree();
    if (!object || object == t.locus)
        return;
    if (t.locus)
        g_object_unref(t.locus);
    t.locus = ATK_OBJECT(g_object_ref(object));
}

// The window a reader now reads, and its focus, told again: the reader
// takes the focus there, and reads where it is (SetLocus).
void TellFocusIn(HWND window, AtkObject* object)
{
    SetLocus(object);
    HWND focus = GetFocus();
    if (focus && GetAncestorRoot(focus) == window)
        if (AtkObject* f = ObjectFor(focus)) {
            atk_object_notify_state_change(f, ATK_STATE_FOCUSED, TRUE);
            SetLocus(f);
        }
}

void Activate(HWND window)
{
    Tree& t = TheTree();
    if (window == t.active)
        return;
    AtkObject* old = t.active ? ExistingObject(t.active) : nullptr;
    // A dialog opened over the window the reader is in comes before that
    // window goes: the reader then moves to it from its focus, as a focus
    // change, and reads its description. (Told after the old went, Orca 48
    // starts the dialog from nothing and reads only its longer labels.)
    const bool over = old && window && window->owner == t.active;
    if (old && !over) {
        t.active = nullptr;
        g_signal_emit_by_name(old, "deactivate");
        NotifyStates(old);
    }
    t.active = window;
    // A window the keyboard comes to for the first time tells where its
    // lists are, as a relist does (Save As its folder).
    if (window && std::find(t.windowsTold.begin(), t.windowsTold.end(), window.Value()) == t.windowsTold.end()) {
        t.windowsTold.push_back(window.Value());
        // Its texts came after it: a reader that keeps what the window
        // said when it came learns its description now.
        if (AtkObject* object = ExistingObject(window); object && !DescriptionOf(window).empty())
            g_object_notify(G_OBJECT(object), "accessible-description");
        for (HWND c : ExposedChildren(window))
            if (c->list && ExistingObject(c))
                ListReset(c);
    }
    if (AtkObject* object = window ? ObjectFor(window) : nullptr) {
        g_signal_emit_by_name(object, "activate");
        NotifyStates(object);
        TellFocusIn(window, object);
    }
    if (over) {
        g_signal_emit_by_name(old, "deactivate");
        NotifyStates(old);
    }
}

void OnFocus(HWND hwnd)
{
    Tree& t = TheTree();
    if (AtkObject* old = IsWindow(t.focused) ? ExistingObject(t.focused) : nullptr)
        NotifyStates(old);
    t.focused = hwnd;
    if (AtkObject* object = ObjectFor(hwnd)) {
        NotifyStates(object);
        if (GetAncestorRoot(hwnd) == t.active)
            SetLocus(object);
    }
}

// Speaks text without moving the reader's place: ATK's announcement, which
// the bridge sends as AT-SPI's Announcement. A reader that does not listen
// for announcements (Orca before 45) says a new description of the object
// it reads: the text is that object's description for a moment, and the
// description it has is told again at once, so that nothing keeps the text.
void Tell(AtkObject* object, const std::string& text)
{
    Tree& t = TheTree();
    static const guint signal = g_signal_lookup("announcement", ATK_TYPE_OBJECT);
    if (text.empty())
        return;
    if (signal && t.announcementsHeard) {
        g_signal_emit(object, signal, 0, BytesAsUtf8(text).c_str());
        return;
    }
    if (!t.locus)
        return;
    Accessible* a = Self(t.locus);
    a->told = g_strdup(BytesAsUtf8(text).c_str());
    g_object_notify(G_OBJECT(t.locus), "accessible-description");
    g_free(std::exchange(a->told, nullptr));
    g_object_notify(G_OBJECT(t.locus), "accessible-description");
}

// The values a window shows beside their labels ("Resolution: 16 Bit"), in
// the screen's order, as one line; empty when it shows none.
std::string ValuesOf(HWND window)
{
    std::vector<HWND> values;
    for (HWND c : window->children)
        if (RoleOf(c) == Role::kLabel && c->visible && !c->text.empty() && LabelOf(c))
            values.push_back(c);
    std::stable_sort(values.begin(), values.end(), [](HWND a, HWND b) {
        return a->rect.top != b->rect.top ? a->rect.top < b->rect.top : a->rect.left < b->rect.left;
    });
    std::string text;
    for (HWND v : values) {
        if (!text.empty())
            text += ", ";
        text += NameOf(LabelOf(v)) + " " + NameOf(v);
    }
    return text;
}

// An entry's values are told once the selection has come to rest: after
// the key that moved it is let go (a held arrow passes many entries, none
// of which is told), and after the values the program shows have followed.
constexpr guint kValuesDelayMs = 250;

gboolean TellValues(gpointer)
{
    Tree& t = TheTree();
    t.valuesTimer = 0;
    if (!t.keysDown.empty())
        return G_SOURCE_REMOVE;   // told at the key-up
    HWND list = HWND::FromValue(t.valuesList);
    t.valuesList = 0;
    AtkObject* object = IsWindow(list) ? ExistingObject(list) : nullptr;
    if (!object || GetAncestorRoot(list) != t.active || !list->parent)
        return G_SOURCE_REMOVE;
    const std::string values = ValuesOf(list->parent);
    if (values.empty() || values == t.valuesTold)
        return G_SOURCE_REMOVE;
    t.valuesTold = values;
    Tell(object, values);
    return G_SOURCE_REMOVE;
}

void ScheduleValues()
{
    Tree& t = TheTree();
    if (!t.valuesList || !t.keysDown.empty())
        return;
    if (t.valuesTimer)
        g_source_remove(t.valuesTimer);
    t.valuesTimer = g_timeout_add(kValuesDelayMs, TellValues, nullptr);
}

void OnSelection(HWND list, int index)
{
    AtkObject* object = ExistingObject(list);
    if (!object)
        return;
    for (auto& [key, item] : TheTree().items)
        if (key.first == list.Value())
            NotifyStates(item);
    AtkObject* item = ItemFor(list, index);
    if (item) {
        NotifyStates(item);
        if (GetAncestorRoot(list) == TheTree().active)
            SetLocus(item);
    }
    g_signal_emit_by_name(object, "selection-changed");
    TheTree().valuesList = list.Value();
    TheTree().valuesTold.clear();
    ScheduleValues();
    if (item && GetFocus() == list)
        g_signal_emit_by_name(object, "active-descendant-changed", item);
}

std::string ItemCount(size_t n) { return n == 1 ? "1 item" : std::to_string(n) + " items"; }

// How long an item a relist took away lingers once the reader was told
// there what came instead.
constexpr guint kLingerMs = 1000;

// A relist is one reset of the list's model, as a model-based list tells
// it: its items are forgotten at once (a reader asks again, the list
// manages its descendants) and, once the program has done relisting (its
// several passes, the path line), what it now shows is said once: the list's
// label, the path line, and how many entries.
gboolean TellListResets(gpointer)
{
    Tree& t = TheTree();
    const std::vector<uint64_t> lists = std::move(t.resetLists);
    t.resetLists.clear();
    for (uint64_t handle : lists) {
        HWND list = HWND::FromValue(handle);
        AtkObject* object = IsWindow(list) && list->list ? ExistingObject(list) : nullptr;
        if (!object)
            continue;
        // A child added at no index (-1) makes a reader drop its copy of the
        // list's children and ask again, however many they are. The child
        // named is the new first item: naming the list would have the bridge
        // tell the list anew, and a reader then keeps its old items under
        // the new count (but an empty list is told right so).
        AtkObject* first = ItemFor(list, 0);
        g_signal_emit_by_name(object, "children-changed::add", -1, first ? first : object);
        g_signal_emit_by_name(object, "visible-data-changed");
        if (!StatesOf(list, t.active).showing || GetAncestorRoot(list) != t.active)
            continue;
        // Where the list is: its name (the path line above it; Save As's
        // "Save in:" and folder).
        const std::string name = NameOf(list);
        const std::string count = ItemCount(list->list->items.size());
        Tell(object, name.empty() ? count : name + ", " + count);
    }
    // Once told (a reader read it there), an item that lingered goes.
    if (t.lingering)
        g_timeout_add(kLingerMs, LetLingeringGo, nullptr);
    return G_SOURCE_REMOVE;
}

void ListReset(HWND list)
{
    Tree& t = TheTree();
    if (std::find(t.resetLists.begin(), t.resetLists.end(), list.Value()) != t.resetLists.end())
        return;
    if (t.resetLists.empty())
        g_idle_add(TellListResets, nullptr);
    t.resetLists.push_back(list.Value());
}

// What a latched button now shows is said as it changes, whatever changed
// it (a key, a click, the bus, a sample's end): "Play pressed", "Continue
// not pressed". Told once the program has done (a click pushes a button
// and lets it go; Stop lets two go), and only what differs from the last
// told.
gboolean TellLatches(gpointer)
{
    Tree& t = TheTree();
    const std::vector<uint64_t> buttons = std::move(t.latchChanges);
    t.latchChanges.clear();
    std::string text;
    for (uint64_t handle : buttons) {
        HWND button = HWND::FromValue(handle);
        if (!IsWindow(button) || GetAncestorRoot(button) != t.active || !StatesOf(button, t.active).showing)
            continue;
        const bool pressed = StatesOf(button, t.active).pressed;
        auto told = t.latchesTold.find(handle);
        if (told != t.latchesTold.end() && told->second == pressed)
            continue;
        t.latchesTold[handle] = pressed;
        if (!text.empty())
            text += ", ";
        text += NameOf(button) + (pressed ? " pressed" : " not pressed");
    }
    if (!text.empty())
        if (AtkObject* window = ExistingObject(t.active))
            Tell(window, text);
    return G_SOURCE_REMOVE;
}

void LatchChanged(HWND button)
{
    Tree& t = TheTree();
    // The first time a button is seen, what it showed before is known.
    if (!t.latchesTold.count(button.Value()))
        t.latchesTold[button.Value()] = !StatesOf(button, t.active).pressed;
    if (std::find(t.latchChanges.begin(), t.latchChanges.end(), button.Value()) != t.latchChanges.end())
        return;
    if (t.latchChanges.empty())
        g_idle_add(TellLatches, nullptr);
    t.latchChanges.push_back(button.Value());
}

constexpr guint kGoneSeconds = 5;

gboolean Unref(gpointer object)
{
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

void OnWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild)
{
    Tree& t = TheTree();
    if (event == EVENT_SYSTEM_FOREGROUND) {
        Activate(IsWindow(hwnd) ? GetAncestorRoot(hwnd) : nullptr);
        return;
    }
    if (!IsWindow(hwnd))
        return;
    switch (event) {
    case EVENT_OBJECT_CREATE: {
        AtkObject* object = ObjectFor(hwnd);
        if (!object)
            return;
        AtkObject* parent = hwnd->parent ? ExistingObject(hwnd->parent) : t.root;
        if (parent)
            g_signal_emit_by_name(parent, "children-changed::add", GetIndexInParent(object), object);
        if (!hwnd->parent)
            g_signal_emit_by_name(object, "create");
        return;
    }
    case EVENT_OBJECT_DESTROY: {
        if (hwnd->list)
            DropItems(hwnd);
        auto it = t.objects.find(hwnd.Value());
        if (it == t.objects.end())
            return;
        AtkObject* object = it->second;
        const gint index = GetIndexInParent(object);
        AtkObject* parent = hwnd->parent ? ExistingObject(hwnd->parent) : t.root;
        t.objects.erase(it);
        if (hwnd == t.active)
            Activate(nullptr);
        t.windowsTold.erase(std::remove(t.windowsTold.begin(), t.windowsTold.end(), hwnd.Value()), t.windowsTold.end());
        if (!hwnd->parent)
            g_signal_emit_by_name(object, "destroy");
        // From here on the object answers as one that is gone.
        // It stays on the bus a while, answering as gone (its states say
        // defunct), not as unknown: a reader that keeps what it could not
        // reach as dead by the object's address in its own process (Orca 48)
        // would take the next window made at that address there for dead
        // too, and not say it. (A defunct event would have the bridge forget
        // the object at once.)
        Self(object)->handle = 0;
        if (parent)
            g_signal_emit_by_name(parent, "children-changed::remove", index, object);
        g_timeout_add_seconds(kGoneSeconds, Unref, object);
        return;
    }
    case EVENT_OBJECT_SHOW:
    case EVENT_OBJECT_HIDE:
    case EVENT_OBJECT_STATECHANGE:
        if (AtkObject* object = ExistingObject(hwnd))
            NotifyStates(object);
        if (event == EVENT_OBJECT_STATECHANGE && RoleOf(hwnd) == Role::kToggleButton)
            LatchChanged(hwnd);
        return;
    case EVENT_OBJECT_FOCUS: OnFocus(hwnd); return;
    case EVENT_OBJECT_NAMECHANGE:
    case EVENT_OBJECT_VALUECHANGE: {
        AtkObject* object = ExistingObject(hwnd);
        if (!object)
            return;
        NotifyTextChange(object);
        const Role role = RoleOf(hwnd);
        if (role != Role::kEntry && role != Role::kText)
            NotifyNameChange(object);
        // A label's text is the name of the control it labels, or part of
        // its dialog's description.
        if (HWND control = LabelledControl(hwnd)) {
            if (AtkObject* labelled = ExistingObject(control))
                NotifyNameChange(labelled);
        } else if (HWND list = ListPlacedBy(hwnd)) {
            if (AtkObject* named = ExistingObject(list))
                NotifyNameChange(named);
        } else if (role == Role::kLabel && hwnd->parent && !LabelOf(hwnd)) {
            if (AtkObject* dialog = ExistingObject(hwnd->parent))
                g_object_notify(G_OBJECT(dialog), "accessible-description");
        }
        return;
    }
    case EVENT_OBJECT_LOCATIONCHANGE:
        // The caret of a window not yet in front is told when it comes.
        if (idObject == OBJID_CARET && GetAncestorRoot(hwnd) == t.active)
            if (AtkObject* object = ExistingObject(hwnd)) {
                g_signal_emit_by_name(object, "text-caret-moved", GetCaretOffset(ATK_TEXT(object)));
                if (GetNSelections(ATK_TEXT(object)) > 0)
                    g_signal_emit_by_name(object, "text-selection-changed");
            }
        return;
    case EVENT_OBJECT_SELECTION: OnSelection(hwnd, static_cast<int>(idChild) - 1); return;
    case EVENT_OBJECT_REORDER:
        if (ExistingObject(hwnd)) {
            DropItems(hwnd);
            ListReset(hwnd);
        }
        return;
    default: return;
    }
}

// ---- Keys -------------------------------------------------------------------------

bool OnKey(const KeyboardHookEvent& key)
{
    Tree& t = TheTree();
    auto held = std::find(t.keysDown.begin(), t.keysDown.end(), key.keysym);
    if (key.down && held == t.keysDown.end())
        t.keysDown.push_back(key.keysym);
    if (!key.down && held != t.keysDown.end()) {
        t.keysDown.erase(held);
        ScheduleValues();
    }
    if (t.keyListeners.empty())
        return false;
    // What a reader hears of a key: the letter it types, else its name.
    const bool typesLetter = !key.text.empty() && ((key.modifiers & kKeyControl) ||
                                                   g_unichar_isgraph(g_utf8_get_char_validated(key.text.c_str(), -1)));
    std::string said = typesLetter ? key.text : key.keysymName;
    AtkKeyEventStruct event{};
    event.type = key.down ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    event.state = key.modifiers;
    event.keyval = key.keysym;
    event.length = static_cast<gint>(said.size());
    event.string = said.data();
    event.keycode = static_cast<guint16>(key.keycode);
    event.timestamp = key.time;
    const auto listeners = t.keyListeners;
    bool taken = false;
    for (const auto& l : listeners)
        if (l.func(&event, l.data)) {
            taken = true;
            break;
        }
    // A reader knows its own keys by their hardware code: a key without one
    // (0) answered as taken was matched to a command of the reader's whose
    // key it could not place itself, so the program keeps it.
    return taken && key.keycode != 0;
}

// ---- ATK's utility class: our root and listeners --------------------------------

AtkObject* UtilRoot() { return TheTree().root; }
const gchar* UtilToolkitName() { return "Brisola"; }
const gchar* UtilToolkitVersion() { return "1.0"; }

// The bridge listens once a reader does: the window the keyboard is in, and
// its focus, are told again, so that a reader started before the window
// came on the bus hears where it is.
gboolean TellWhereTheKeyboardIs(gpointer)
{
    Tree& t = TheTree();
    if (AtkObject* window = IsWindow(t.active) ? ObjectFor(t.active) : nullptr) {
        g_signal_emit_by_name(window, "activate");
        TellFocusIn(t.active, window);
    }
    return G_SOURCE_REMOVE;
}

guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType)
{
    if (g_strcmp0(eventType, "window:activate") == 0)
        g_idle_add(TellWhereTheKeyboardIs, nullptr);
    // "Gtk:AtkObject:state-change": a signal of a type; "window:create": of
    // AtkWindow.
    gchar** parts = g_strsplit(eventType, ":", 3);
    GType type = 0;
    const char* signal = nullptr;
    if (g_strv_length(parts) == 3) {
        type = g_type_from_name(parts[1]);
        signal = parts[2];
    } else if (g_strv_length(parts) == 2 && g_strcmp0(parts[0], "window") == 0) {
        type = ATK_TYPE_WINDOW;
        signal = parts[1];
    }
    guint id = 0;
    if (type) {
        if (G_TYPE_IS_INTERFACE(type))
            g_type_default_interface_ref(type);
        else
            g_type_class_ref(type);
        if (const guint signalId = g_signal_lookup(signal, type)) {
            const gulong hook = g_signal_add_emission_hook(signalId, 0, listener, g_strdup(eventType),
                                                           static_cast<GDestroyNotify>(g_free));
            TheTree().eventListeners.push_back({signalId, hook});
            id = static_cast<guint>(TheTree().eventListeners.size());
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalEventListener(guint id)
{
    auto& listeners = TheTree().eventListeners;
    if (id == 0 || id > listeners.size() || listeners[id - 1].hook == 0)
        return;
    g_signal_remove_emission_hook(listeners[id - 1].signal, listeners[id - 1].hook);
    listeners[id - 1].hook = 0;
}

guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data)
{
    Tree& t = TheTree();
    t.keyListeners.push_back({++t.lastKeyListener, listener, data});
    return t.lastKeyListener;
}

void RemoveKeyEventListener(guint id)
{
    auto& l = TheTree().keyListeners;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const Tree::KeyListener& k) { return k.id == id; }), l.end());
}

}   // namespace

void AccessibleTree::Start()
{
    Tree& t = TheTree();
    if (t.started)
        return;
    t.started = true;
    t.root = ATK_OBJECT(g_object_new(RootType(), nullptr));
    atk_object_initialize(t.root, nullptr);
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = UtilRoot;
    util->get_toolkit_name = UtilToolkitName;
    util->get_toolkit_version = UtilToolkitVersion;
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    // The window the keyboard is in now is the active one; it was read
    // already.
    t.active = GetAncestorRoot(GetFocus());
    if (t.active)
        t.windowsTold.push_back(t.active.Value());
    t.focused = GetFocus();
    SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_VALUECHANGE, OnWinEvent);
    SetKeyboardHook(OnKey);
}

bool AccessibleTree::Started() { return TheTree().started; }

void AccessibleTree::SetAnnouncementsHeard(bool heard) { TheTree().announcementsHeard = heard; }
