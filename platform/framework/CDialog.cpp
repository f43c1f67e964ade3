/*
 * Builds a dialog from its resource template and runs it modelessly (Create) or modally (DoModal).
 * CreateFromTemplate makes the hidden dialog and its controls in pixel units, attaches them and
 * gives them views. It then sends WM_INITDIALOG, which OnSpecialMessage routes to OnInitDialog.
 * DoModal disables the owner and runs the message loop until EndDialog sets m_bEnded or the window
 * is gone, then cleans up and returns the result. For a modeless dialog, EndDialog only hides the
 * window.
 */
#include "platform/framework/CDialog.h"

#include "platform/framework/Display.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/Resources.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

BOOL CDialog::CreateFromTemplate(HWND owner)
{
    const DialogTemplate* t = FindDialogTemplate(static_cast<int>(m_nIDTemplate));
    // Fails when the template is unknown or this object already has a window.
    if (!t || m_hWnd)
        return FALSE;
    // Each position and extent converts from dialog units separately; right and bottom are
    // position plus size.
    RECT frame{DialogXToPixels(t->x), DialogYToPixels(t->y), DialogXToPixels(t->x) + DialogXToPixels(t->cx),
               DialogYToPixels(t->y) + DialogYToPixels(t->cy)};
    // Shown only after its initialisation, as the template asks.
    HWND dialog = CreateWindowModel("dialog", t->caption ? t->caption : "", t->style & ~WS_VISIBLE,
                                    static_cast<int>(m_nIDTemplate), nullptr, frame);
    dialog->owner = owner;
    for (int i = 0; i < t->itemCount; ++i) {
        const DialogItemTemplate& it = t->items[i];
        int x = DialogXToPixels(it.x), y = DialogYToPixels(it.y);
        RECT r{x, y, x + DialogXToPixels(it.cx), y + DialogYToPixels(it.cy)};
        // Controls become children of the dialog with the template's class, caption, style and id.
        CreateWindowModel(it.className, it.caption ? it.caption : "", it.style, it.id, dialog, r);
    }
    Attach(dialog);
    TheDisplay().CreateViews(dialog);
    // This copy of the shared flag outlives the object: if an init handler destroys the object or
    // its window, the call returns FALSE without touching members.
    std::shared_ptr<bool> alive = m_alive;
    LRESULT focusDefault = SendMessage(WM_INITDIALOG, 0, 0);
    if (!*alive || !IsWindow(dialog))
        return FALSE;
    // A nonzero answer from OnInitDialog puts the focus on the first tab stop; zero leaves the
    // focus as the handler left it.
    if (focusDefault) {
        if (HWND first = FirstTabStop(dialog))
            SetFocus(first);
    }
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = false;
    const DialogTemplate* t = FindDialogTemplate(static_cast<int>(nIDTemplate));
    HWND owner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    if (!CreateFromTemplate(owner))
        return FALSE;
    // The visible style was stripped at creation, so the window is shown only now that
    // initialisation is done.
    if (t && (t->style & WS_VISIBLE))
        ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    // Without a parent, the main window owns the dialog.
    CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND owner = ownerWnd ? ownerWnd->m_hWnd : nullptr;
    m_bModal = true;
    m_bEnded = false;
    // -1 stays as the result when the window goes away without EndDialog.
    m_nModalResult = -1;
    // The control that had the focus gets it back when the dialog ends.
    HWND focusBefore = GetFocus();
    if (!CreateFromTemplate(owner))
        return -1;
    // Only an owner that was enabled is disabled and later re-enabled, so an owner already
    // disabled stays disabled.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable)
        ::EnableWindow(owner, FALSE);
    ::ShowWindow(m_hWnd, SW_SHOW);
    HWND self = m_hWnd;
    // Ends on EndDialog or on the window being destroyed by any path.
    RunModalLoop(self, [&] { return m_bEnded || !IsWindow(self); });
    if (reenable && IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    // EndDialog only sets a flag; the window is destroyed here, after the loop.
    if (IsWindow(self))
        DestroyWindow();
    if (focusBefore && IsWindow(focusBefore) && IsWindowEnabled(focusBefore))
        SetFocus(focusBefore);
    m_bModal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    if (m_bModal) {
        m_nModalResult = nResult;
        m_bEnded = true;
    } else {
        // A modeless dialog keeps its window and is only hidden.
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed data exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Only keyboard messages, WM_KEYDOWN through WM_SYSKEYUP, go to dialog-key handling, and its
    // answer says whether the message was consumed.
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
        return IsDialogMessageA(m_hWnd, msg);
    return FALSE;
}

BOOL CDialog::OnSpecialMessage(UINT message, WPARAM, LPARAM, LRESULT* result)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    *result = OnInitDialog();
    return TRUE;
}
