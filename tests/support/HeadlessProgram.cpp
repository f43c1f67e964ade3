/*
 * Fixture steps for running the program with no screen: set up and reset the shared state, make a
 * dialog the main window, and deliver messages through the framework's pre-translation as the
 * display would.
 */
#include "support/HeadlessProgram.h"

#include "app/BrowserApp.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/Window.h"
#include "platform/winapi/PostedQueue.h"
#include "res/BrisolaResources.h"
#include "ui/BrowserDlg.h"

// Installs a fresh null display and an empty posted queue, so that nothing left by the previous
// test carries over.
void HeadlessProgram::SetUp()
{
    InstallNullDisplay();
    InstallBrisolaResources();
    SetScreenDpi(96);
    ResetPostedQueue();
}

void HeadlessProgram::TearDown()
{
    // The dialog is destroyed before the queue is emptied and the display replaced.
    CloseDialog();
    ResetPostedQueue();
    InstallNullDisplay();
}

void HeadlessProgram::OpenDialog(CBrowserDlg* dialog)
{
    // A new dialog is built with a null parent argument. theApp.m_pMainWnd has to point at it for
    // code that looks up the main window.
    dlg = dialog ? dialog : new CBrowserDlg(nullptr);
    theApp.m_pMainWnd = dlg;
}

void HeadlessProgram::CloseDialog()
{
    // The window may already be gone, so DestroyWindow is called only while its handle is still a
    // window.
    if (Alive())
        dlg->DestroyWindow();
    dlg = nullptr;
    theApp.m_pMainWnd = nullptr;
}

bool HeadlessProgram::Alive() const { return dlg && IsWindow(dlg->m_hWnd); }

HWND HeadlessProgram::Item(int id) const { return GetDlgItem(dlg->m_hWnd, id); }

BOOL HeadlessProgram::Deliver(HWND window, UINT message, WPARAM wParam, HWND dialog)
{
    MSG m{window, message, wParam, 0, 0, {0, 0}};
    const BOOL consumed = FrameworkPreTranslate(dialog ? dialog : dlg->m_hWnd, &m);
    // Only a WM_KEYDOWN that pre-translation left, sent to a live window that has a list, goes to
    // ListBoxKey.
    if (!consumed && message == WM_KEYDOWN && IsWindow(window) && window->list)
        ListBoxKey(window, static_cast<UINT>(wParam));
    return consumed;
}
