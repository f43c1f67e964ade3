#include "platform/framework/MessageBox.h"

#include "platform/framework/Display.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/MessageLoop.h"
#include "platform/winapi/Executable.h"

#include <string>

namespace {

CString& Title()
{
    static CString title;
    return title;
}

CString TitleFromExecutable()
{
    const std::string path = ExecutablePath();
    if (path.empty())
        return "brisola";
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return CString(name);
}

}   // namespace

CString AfxGetAppTitle()
{
    if (Title().IsEmpty())
        Title() = TitleFromExecutable();
    return Title();
}

void AfxSetAppTitle(const CString& title) { Title() = title; }

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/)
{
    if ((type & 0x00F0) == 0)
        type |= MB_ICONEXCLAMATION;
    CString body(text);
    // Over a modal dialog the box belongs to that dialog, which gets the
    // keyboard back when the box closes; else to the main window.
    HWND owner = ModalDialog();
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    return TheDisplay().MessageBox(owner, AfxGetAppTitle(), body, type);
}
