/*
 * Keeps the application object in a file-level pointer and runs it. AfxRunApp sets the title,
 * opens the display with the loop's host, calls InitInstance, then Run. Run pumps messages until a
 * quit is requested and returns ExitInstance's code.
 */
#include "platform/framework/CWinApp.h"

#include <cstdio>

#include "platform/framework/CWnd.h"
#include "platform/framework/Display.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/PostedQueue.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp()
{
    // Cleared only when this object is the one registered, since each constructor replaces the
    // pointer; destroying an older object leaves the newer one registered.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

BOOL CWinApp::InitInstance() { return TRUE; }
BOOL CWinApp::Enable3dControls() { return TRUE; }

int CWinApp::ExitInstance()
{
    int code = 0;
    QuitRequested(&code);
    return code;
}

BOOL AfxPreTranslateMessage(MSG* msg)
{
    BOOL consumed = FALSE;
    // A handler the filter ran failed: the message is spent.
    if (!AfxCallHandler([&] {
            // Walks from the message's window up through its parents; the first
            // PreTranslateMessage that returns TRUE stops the walk.
            for (HWND h = msg->hwnd; h && IsWindow(h); h = GetParent(h)) {
                CWnd* wnd = CWnd::FromHandlePermanent(h);
                if (wnd && wnd->PreTranslateMessage(msg)) {
                    consumed = TRUE;
                    return;
                }
            }
        }))
        return TRUE;
    return consumed;
}

int CWinApp::Run()
{
    PumpUntil(true, [] { return QuitRequested(); });
    return ExitInstance();
}

int AfxRunApp()
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "no application object\n");
        return 1;
    }
    if (app->m_pszAppName)
        AfxSetAppTitle(app->m_pszAppName);
    Display& display = TheDisplay();
    if (!display.Open(LoopHost())) {
        std::fprintf(stderr, "%s: cannot open the display: %s\n", static_cast<const char*>(AfxGetAppTitle()),
                     display.LastError().c_str());
        // Distinct codes: 1 for no application object, 2 for a display that would not open.
        return 2;
    }
    if (!app->InitInstance()) {
        int code = app->ExitInstance();
        // A failed start never reports success: an exit code of 0 from ExitInstance becomes 1.
        return code ? code : 1;
    }
    return app->Run();
}
