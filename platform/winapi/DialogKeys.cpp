/*
 * Gives dialogs their keyboard behaviour. Tab and Shift+Tab cycle the focus through visible,
 * enabled tab stops in child order, Enter clicks the focused push button or the default one,
 * Escape sends IDCANCEL, and Alt+letter clicks the first matching button. Clicks reach the dialog
 * as BN_CLICKED notifications from the button. ParseMnemonic strips the '&' marks from captions
 * and records which letter is underlined.
 */
#include "platform/winapi/DialogKeys.h"

#include <cctype>
#include <vector>

#include "platform/winapi/Window.h"

namespace {

bool IsButton(HWND h) { return h->className == "button"; }

std::vector<HWND> TabStops(HWND dialog)
{
    std::vector<HWND> v;
    for (HWND c : dialog->children)
        if ((c->style & WS_TABSTOP) && c->visible && c->enabled)
            v.push_back(c);
    return v;
}

void Click(HWND button) { NotifyParent(button, BN_CLICKED); }

HWND DefaultButton(HWND dialog)
{
    for (HWND c : dialog->children)
        if (IsButton(c) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return c;
    // With no button styled as the default, the control with id IDOK stands in, if there is one.
    return GetDlgItem(dialog, IDOK);
}

}   // namespace

MnemonicText ParseMnemonic(const std::string& caption)
{
    MnemonicText t;
    t.shown.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        // "&&" yields a literal '&', only the first single '&' marks the underline, and a trailing
        // '&' stays as text: "Save && &Quit" shows "Save & Quit" with index 7 underlined.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && t.underline < 0)
                t.underline = static_cast<int>(t.shown.size());
        }
        t.shown += caption[i];
    }
    return t;
}

char MnemonicOf(const char* caption)
{
    MnemonicText t = ParseMnemonic(caption ? caption : "");
    if (t.underline < 0)
        return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(t.shown[static_cast<size_t>(t.underline)])));
}

HWND FirstTabStop(HWND dialog)
{
    std::vector<HWND> stops = TabStops(dialog);
    return stops.empty() ? nullptr : stops.front();
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg)
{
    if (!IsWindow(dialog) || !msg)
        return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    if (msg->message == WM_KEYDOWN && vk == VK_TAB) {
        std::vector<HWND> stops = TabStops(dialog);
        // Tab is consumed even when there is nothing to focus.
        if (stops.empty())
            return TRUE;
        HWND focus = GetFocus();
        size_t at = stops.size();
        for (size_t i = 0; i < stops.size(); ++i)
            if (stops[i] == focus)
                at = i;
        bool back = (msg->lParam & 1) != 0;   // the display layer marks Shift in bit 0
        // Focus outside the list goes to the first stop; otherwise the index wraps around, so with
        // 3 stops Shift+Tab from 0 gives (0 + 3 - 1) % 3 = 2.
        size_t next = at == stops.size() ? 0 : (back ? (at + stops.size() - 1) : (at + 1)) % stops.size();
        SetFocus(stops[next]);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && vk == VK_RETURN) {
        HWND focus = GetFocus();
        HWND target =
            (focus && IsButton(focus) && (focus->style & BS_TYPEMASK) != BS_OWNERDRAW) ? focus : DefaultButton(dialog);
        if (target && target->enabled)
            Click(target);
        else
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && vk == VK_ESCAPE) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    // Virtual-key letters are uppercase; the comparison is made against lowercased mnemonics.
    if (msg->message == WM_SYSKEYDOWN && vk >= 'A' && vk <= 'Z') {
        char letter = static_cast<char>(std::tolower(static_cast<int>(vk)));
        for (HWND c : dialog->children) {
            if (IsButton(c) && c->enabled && c->visible && MnemonicOf(c->text.c_str()) == letter) {
                Click(c);
                return TRUE;
            }
        }
    }
    return FALSE;
}
