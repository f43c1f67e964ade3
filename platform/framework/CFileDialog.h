// CFileDialog: the system's Save dialog (the program opens no files through
// it; an Open dialog is shown as a Save dialog). DoModal shows the desktop's
// Save dialog where the session offers one (DesktopSaveDialog.h: the XDG
// desktop portal's), else the display's file chooser, owned by the parent
// (or the main window), which is disabled meanwhile; the name the user
// confirms comes back as a drive path in the file-name buffer
// m_ofn.lpstrFile. The desktop's dialog starts where the desktop starts it;
// the display's, without an initial folder, in the folder of the last Save
// To of this run that wrote its file, else in the user's home folder. The
// process's current directory is never changed, whatever OFN_NOCHANGEDIR
// says. BRISOLA_SAVE_DIALOG=own always shows the display's. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/CDialog.h"
#include "platform/framework/CObject.h"
#include "platform/framework/CString.h"
#include "platform/winapi/WinTypes.h"

class CWnd;
class FileDialogModel;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;

constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct OPENFILENAMEA {
    HWND hwndOwner = nullptr;
    LPCSTR lpstrFilter = nullptr;   // the filter with its "|" turned into NULs
    LPSTR lpstrFile = nullptr;      // the file-name buffer
    DWORD nMaxFile = 0;             // its size in bytes, NUL included
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    LPCSTR lpstrDefExt = nullptr;
};

class CFileDialog : public CObject {
public:
    // filter: "name|pattern|...||"; fileName: the proposed name.
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK with the chosen drive path in m_ofn.lpstrFile, or IDCANCEL.
    // A name that cannot be used is refused in a message box and the
    // chooser opens again; an existing file is replaced only after Yes.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return CString(m_ofn.lpstrFile); }

    OPENFILENAMEA m_ofn;

private:
    static constexpr INT_PTR kNoDesktopDialog = -1;
    // The desktop's Save dialog (DesktopSaveDialog.h): IDOK, IDCANCEL, or
    // kNoDesktopDialog when there is none to show.
    INT_PTR DoModalOnDesktop(HWND owner, const std::string& title);

    BOOL m_bOpenFileDialog;
    CWnd* m_pParentWnd;
    std::unique_ptr<FileDialogModel> m_pModel;
    std::string m_strFilter;   // NUL-separated, for m_ofn
    char m_szFileName[4096];
};
