#include "platform/framework/CFileDialog.h"

#include <cstring>

#include "platform/framework/CDialog.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/Display.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/framework/MessageBox.h"
#include "platform/winapi/DriveMap.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                         CWnd* pParentWnd)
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
    // Not the process's current directory: that is wherever the program was
    // started (its data folder, for a desktop entry).
    const auto initial = m_ofn.lpstrInitialDir ? DriveMap::Current().ToPosix(m_ofn.lpstrInitialDir) : std::nullopt;
    if (!initial || !m_pModel->SetFolder(*initial))
        m_pModel->SetFolder(m_pModel->Folder());
    request.model = m_pModel.get();
    for (;;) {
        request.directory = m_pModel->Folder();
        std::string typed;
        if (!TheDisplay().ChooseSaveFile(request, &typed))
            return IDCANCEL;
        FileDialogModel::Decision d = m_pModel->Enter(typed);
        // Whatever happens next, the chooser opens again where the user was.
        request.fileName = d.outcome == FileDialogModel::Outcome::kOpenFolder ? std::string() : typed;
        if (d.outcome == FileDialogModel::Outcome::kOpenFolder || d.outcome == FileDialogModel::Outcome::kNothing)
            continue;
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
        if (auto posix = DriveMap::Current().ToPosix(d.drivePath))
            FileDialogModel::NoteChosen(*posix);
        return IDOK;
    }
}
