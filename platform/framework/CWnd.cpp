/*
 * Base window class. A CWnd attaches to an HWND by making itself the window's target, and
 * WindowProc routes each message through OnSpecialMessage, then the message-map chain searched by
 * Dispatch, then the default window procedure. Every handler runs inside AfxCallHandler, which
 * turns an exception into a message box so the program goes on. A shared m_alive flag, cleared in
 * the destructor, lets WindowProc see that a handler deleted its object. OnNcDestroy gives up
 * main-window status, posts the quit and detaches.
 */
#include "platform/framework/CWnd.h"

#include <exception>
#include <functional>

#include "platform/framework/CFile.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/DataExchange.h"
#include "platform/framework/MessageBox.h"
#include "platform/winapi/PostedQueue.h"

CWnd::~CWnd()
{
    *m_alive = false;
    // An object going before its window leaves the window to its built-in behaviour.
    if (m_hWnd && IsWindow(m_hWnd) && m_hWnd->target == this)
        m_hWnd->target = nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::Attach(HWND hwnd)
{
    // Refused when the handle is not a window or this object already has one; a window attached to
    // another CWnd is taken over, since its target is simply overwritten.
    if (!IsWindow(hwnd) || m_hWnd)
        return FALSE;
    m_hWnd = hwnd;
    hwnd->target = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h && IsWindow(h) && h->target == this)
        h->target = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent)
        return FALSE;
    return Attach(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    // dynamic_cast yields null for a target that is not a CWnd.
    return dynamic_cast<CWnd*>(hwnd->target);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
HWND CWnd::GetDlgItemHandle(int id) const { return ::GetDlgItem(m_hWnd, id); }
void CWnd::SetWindowText(LPCSTR text) { SendMessageA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

CString CWnd::GetWindowText() const
{
    CString s;
    int n = static_cast<int>(SendMessageA(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
    // n + 1 bytes leave room for the NUL; ReleaseBuffer(-1) takes the length up to the NUL, so
    // text shorter than the reported length still comes out right.
    SendMessageA(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.GetBuffer(n + 1)));
    s.ReleaseBuffer(-1);
    return s;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    // Always TRUE: the exchange reports no failure here.
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}
void CWnd::PostNcDestroy() {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWnd::OnSpecialMessage(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::Default() { return DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

void CWnd::OnDestroy() { Default(); }

void CWnd::OnNcDestroy()
{
    CWinApp* app = AfxGetApp();
    // Destroying the main window clears the application's pointer and posts quit code 0, which
    // ends Run's loop; Detach comes before PostNcDestroy, which may delete the object.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    Detach();
    PostNcDestroy();
}

bool CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    // The id is the low word read as a signed short, so a low word of 0xFFFF matches an entry id
    // of -1.
    const int id = message == WM_COMMAND ? static_cast<short>(LOWORD(wParam)) : 0;
    // The derived map is searched before its base maps and the first matching entry wins, so a
    // derived entry hides a base entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->sig != AfxSig_end; ++e) {
            if (e->message != message || (message == WM_COMMAND && (e->code != code || e->id != id)))
                continue;
            // The entry's signature picks the call; the vv and vD forms leave a result of 0.
            if (e->sig == AfxSig_vv) {
                (this->*e->pfn)();
                *result = 0;
            } else if (e->sig == AfxSig_vD) {
                (this->*e->pfnD)(reinterpret_cast<HDROP>(wParam));
                *result = 0;
            } else {
                *result = (this->*e->pfnLwl)(wParam, lParam);
            }
            return true;
        }
    }
    return false;
}

bool AfxCallHandler(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (CFileException* e) {
        // A file error that leaves a handler is shown, and the program goes on.
        const CString left = AfxTakeFileErrorNote();
        // The pending note is joined to the exception's own on a new line, so the box shows both.
        if (!left.IsEmpty())
            e->m_strNote = e->m_strNote.IsEmpty() ? left : e->m_strNote + "\n" + left;
        AfxMessageBox(e->GetErrorMessage(), MB_OK, 0);
        e->Delete();
    } catch (CException* e) {
        // Taken and dropped so that it is not attached to a later file error.
        AfxTakeFileErrorNote();
        AfxMessageBox("An unexpected error ended the command.", MB_OK, 0);
        e->Delete();
    } catch (const std::exception& e) {
        // Out of memory and the like: the command is lost, not the program.
        AfxMessageBox(CString("An unexpected error ended the command.\n") + e.what(), MB_OK, 0);
    } catch (...) {
        AfxMessageBox("An unexpected error ended the command.", MB_OK, 0);
    }
    return false;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The local reference keeps the flag alive even if a handler deletes this object.
    std::shared_ptr<bool> alive = m_alive;
    // Saved and restored because handlers may send messages to this same window; Default in the
    // outer handler must still see its own message.
    MSG saved = m_currentMsg;
    m_currentMsg = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    // Returns without restoring m_currentMsg, since OnNcDestroy may have deleted this object.
    if (message == WM_NCDESTROY) {
        AfxCallHandler([&] { OnNcDestroy(); });   // may delete this
        return 0;
    }
    AfxCallHandler([&] {
        if (!OnSpecialMessage(message, wParam, lParam, &result) && !Dispatch(message, wParam, lParam, &result))
            result = DefWindowProc(message, wParam, lParam);
    });
    // Restored only when the object survived the handler.
    if (*alive)
        m_currentMsg = saved;
    return result;
}
