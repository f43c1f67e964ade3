#include "platform/a11y/WindowRoles.h"

#include <algorithm>
#include <cstdlib>

#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/Resources.h"
#include "platform/winapi/Bitmap.h"

namespace {

constexpr DWORD kSsBitmap = 0x000E;
// How far a static may stand from the control it labels, in dialog units:
// the templates leave 4 between a label and its field.
constexpr int kLabelGapUnits = 10;
constexpr int kLabelAlignUnits = 4;

bool IsStaticText(HWND w) { return IsWindow(w) && RoleOf(w) == Role::kLabel && !w->text.empty(); }

bool EndsWithColon(const std::string& text) { return !text.empty() && text.back() == ':'; }

// A static on the control's left, on its first line, near enough.
bool StandsLeftOf(const RECT& label, const RECT& control)
{
    const int gap = control.left - label.right;
    return std::abs(label.top - control.top) <= DialogYToPixels(kLabelAlignUnits) && gap >= -1 &&
           gap <= DialogXToPixels(kLabelGapUnits);
}

// A static right above the control, starting where it starts.
bool StandsAbove(const RECT& label, const RECT& control)
{
    const int gap = control.top - label.bottom;
    return gap >= -1 && gap <= DialogYToPixels(kLabelGapUnits) &&
           std::abs(label.left - control.left) <= DialogXToPixels(kLabelAlignUnits);
}

bool TakesLabel(HWND w)
{
    switch (RoleOf(w)) {
    case Role::kEntry:
    case Role::kText:
    case Role::kList:
    case Role::kComboBox: return true;
    // A value beside its "Name:" ("16 Bit" beside "Resolution:").
    case Role::kLabel: return !EndsWithColon(w->text);
    default: return false;
    }
}

}   // namespace

Role RoleOf(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return Role::kNone;
    const std::string& c = hwnd->className;
    if (c == "dialog")
        return Role::kDialog;
    if (c == "messagebox")
        return Role::kAlert;
    if (c == "button") {
        // The picture buttons named by their captions are the ones the
        // program draws latched (Play while a sample plays): to a reader,
        // toggle buttons, pressed or not. A picture that says what it is
        // (the logo) is a push button.
        const bool picture = (hwnd->style & BS_TYPEMASK) == BS_OWNERDRAW;
        if (picture && !(hwnd->imageUp && FindStringResource(hwnd->imageUp->resourceId)))
            return Role::kToggleButton;
        return Role::kPushButton;
    }
    if (c == "listbox")
        return Role::kList;
    if (c == "combobox")
        return Role::kComboBox;
    if (c == "edit")
        return (hwnd->style & ES_MULTILINE) ? Role::kText : Role::kEntry;
    if (c == "static") {
        const DWORD type = hwnd->style & SS_TYPEMASK;
        if (type == SS_ICON || type == kSsBitmap)
            return Role::kIcon;
        // Rectangles, frames and etched lines draw nothing to read.
        if ((type >= 0x04 && type <= 0x09) || (type >= 0x10 && type <= 0x12))
            return Role::kNone;
        return Role::kLabel;
    }
    return Role::kNone;
}

namespace {

// A read-only field that shares the list's label, beside it (Save As:
// "Save in:" and the folder, over the folder's list): the list is where
// the label and the field say.
HWND PlaceFieldOf(HWND list)
{
    HWND label = RoleOf(list) == Role::kList ? LabelOf(list) : nullptr;
    if (!label)
        return nullptr;
    for (HWND c : list->parent->children)
        if (c != list && RoleOf(c) == Role::kEntry && (c->style & ES_READONLY) && LabelOf(c) == label)
            return c;
    return nullptr;
}

}   // namespace

std::string NameOf(HWND hwnd)
{
    switch (RoleOf(hwnd)) {
    case Role::kDialog:
    case Role::kAlert: return hwnd->text;
    case Role::kPushButton:
    case Role::kToggleButton: {
        // A picture button is named by what its picture shows, where the
        // resources say; else by its caption.
        if ((hwnd->style & BS_TYPEMASK) == BS_OWNERDRAW && hwnd->imageUp)
            if (const char* shows = FindStringResource(hwnd->imageUp->resourceId))
                return shows;
        return ParseMnemonic(hwnd->text).shown;
    }
    case Role::kLabel: return (hwnd->style & SS_NOPREFIX) ? hwnd->text : ParseMnemonic(hwnd->text).shown;
    case Role::kEntry:
    case Role::kText:
    case Role::kList:
    case Role::kComboBox: {
        HWND label = LabelOf(hwnd);
        if (!label)
            return std::string();
        std::string name = (label->style & SS_NOPREFIX) ? label->text : ParseMnemonic(label->text).shown;
        if (HWND field = PlaceFieldOf(hwnd); field && !field->text.empty())
            name += " " + field->text;
        return name;
    }
    default: return std::string();
    }
}

States StatesOf(HWND hwnd, HWND activeWindow)
{
    States s;
    const Role role = RoleOf(hwnd);
    if (role == Role::kNone)
        return s;
    HWND root = GetAncestorRoot(hwnd);
    s.enabled = hwnd->enabled;
    s.visible = hwnd->visible;
    s.showing = hwnd->visible && root && root->visible;
    s.focused = GetFocus() == hwnd;
    switch (role) {
    case Role::kDialog:
    case Role::kAlert:
        s.active = hwnd == activeWindow;
        s.modal = hwnd->owner && IsWindow(hwnd->owner) && !hwnd->owner->enabled;
        break;
    case Role::kPushButton:
    case Role::kToggleButton:
        s.focusable = true;
        s.pressed = hwnd->buttonState != 0;
        s.isDefault = (hwnd->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        break;
    case Role::kEntry:
    case Role::kText:
        s.focusable = true;
        s.readOnly = (hwnd->style & ES_READONLY) != 0;
        s.editable = !s.readOnly;
        s.multiLine = role == Role::kText;
        break;
    case Role::kList:
    case Role::kComboBox: s.focusable = true; break;
    default: break;
    }
    return s;
}

std::vector<HWND> ExposedChildren(HWND window)
{
    std::vector<HWND> shown;
    if (!IsWindow(window))
        return shown;
    for (HWND c : window->children)
        if (RoleOf(c) != Role::kNone)
            shown.push_back(c);
    return shown;
}

HWND LabelOf(HWND control)
{
    if (!IsWindow(control) || !control->parent || !TakesLabel(control))
        return nullptr;
    const bool valueOnly = RoleOf(control) == Role::kLabel;
    HWND left = nullptr, above = nullptr;
    for (HWND s : control->parent->children) {
        if (s == control || !IsStaticText(s) || (valueOnly && !EndsWithColon(s->text)))
            continue;
        if (StandsLeftOf(s->rect, control->rect) && (!left || s->rect.right > left->rect.right))
            left = s;
        else if (!valueOnly && StandsAbove(s->rect, control->rect) && (!above || s->rect.bottom > above->rect.bottom))
            above = s;
    }
    return left ? left : above;
}

HWND LabelledControl(HWND label)
{
    if (!IsStaticText(label) || !label->parent)
        return nullptr;
    HWND first = nullptr;
    for (HWND c : label->parent->children)
        if (c != label && LabelOf(c) == label) {
            // A list the label shares with a read-only field is what it
            // labels: the keys reach the list, not the field.
            if (PlaceFieldOf(c))
                return c;
            if (!first)
                first = c;
        }
    return first;
}

HWND ListPlacedBy(HWND field)
{
    if (!IsWindow(field) || !field->parent)
        return nullptr;
    for (HWND c : field->parent->children)
        if (PlaceFieldOf(c) == field)
            return c;
    return nullptr;
}

std::string DescriptionOf(HWND window)
{
    if (RoleOf(window) != Role::kDialog)
        return std::string();
    std::vector<HWND> free;
    for (HWND c : window->children)
        if (IsStaticText(c) && c->visible && !LabelOf(c) && !LabelledControl(c))
            free.push_back(c);
    // A line is the texts whose tops are within a few dialog units of each
    // other.
    const int sameLine = DialogYToPixels(kLabelAlignUnits);
    std::stable_sort(free.begin(), free.end(), [&](HWND a, HWND b) {
        if (std::abs(a->rect.top - b->rect.top) > sameLine)
            return a->rect.top < b->rect.top;
        return a->rect.left < b->rect.left;
    });
    std::string text;
    for (HWND c : free) {
        if (!text.empty())
            text += '\n';
        text += NameOf(c);
    }
    return text;
}
