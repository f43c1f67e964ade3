#include "platform/framework/CFileDialog.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/framework/CDialog.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/Display.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/framework/MessageBox.h"

namespace {

std::string CurrentDirectory()
{
    std::vector<char> buf(4096);
    return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string("/");
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_pParentWnd(pParentWnd)
{
    m_pModel = std::make_unique<FileDialogModel>(lpszDefExt ? lpszDefExt : "", lpszFileName ? lpszFileName : "",
                                                 dwFlags, lpszFilter);
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    if (lpszFileName)
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
    m_strFilter = lpszFilter ? lpszFilter : "";
    for (char& c : m_strFilter)
        if (c == '|')
            c = '\0';
    m_ofn.lpstrFilter = lpszFilter ? m_strFilter.c_str() : nullptr;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = lpszDefExt;
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    FileChooserRequest request;
    request.owner = ownerWnd ? ownerWnd->m_hWnd : m_ofn.hwndOwner;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_bOpenFileDialog ? "Open" : "Save As");
    request.filters = m_pModel->Filters();
    request.fileName = m_pModel->InitialName();
    request.directory = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : CurrentDirectory();
    for (;;) {
        std::string chosen;
        if (!TheDisplay().ChooseSaveFile(request, &chosen))
            return IDCANCEL;
        FileDialogModel::Decision d = m_pModel->Examine(chosen);
        // Whatever happens next, the chooser opens again where the user was.
        size_t slash = chosen.rfind('/');
        if (slash != std::string::npos) {
            request.directory = slash == 0 ? "/" : chosen.substr(0, slash);
            request.fileName = chosen.substr(slash + 1);
        }
        if (d.outcome == FileDialogModel::Outcome::kRefuse) {
            AfxMessageBox(d.message.c_str(), MB_OK, 0);
            continue;
        }
        if (d.outcome == FileDialogModel::Outcome::kAskOverwrite &&
            !TheDisplay().AskYesNo(request.owner, request.title.c_str(), d.question.c_str()))
            continue;
        if (d.drivePath.size() + 1 > m_ofn.nMaxFile) {
            AfxMessageBox((d.drivePath + "\nThis name is too long.").c_str(), MB_OK, 0);
            continue;
        }
        std::memcpy(m_ofn.lpstrFile, d.drivePath.c_str(), d.drivePath.size() + 1);
        return IDOK;
    }
}
