/*
 * Implements the Save dialog in two forms. The constructor builds a FileDialogModel from the
 * default extension, proposed name, flags and filter, and points m_ofn at buffers owned by the
 * object itself. DoModal offers a Save dialog to the desktop's dialog when one is installed and
 * the environment does not ask for the program's own. It falls back to the display's chooser,
 * driven by the model, only when DoModalOnDesktop answers kNoDesktopDialog. Both paths loop until
 * a usable name is confirmed or the user cancels, then copy the drive path, NUL included, into
 * m_ofn.lpstrFile and record the POSIX path with FileDialogModel::NoteChosen.
 */
#include "platform/framework/CFileDialog.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/framework/CDialog.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/DesktopSaveDialog.h"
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
    // Zeroing the buffer first means strncpy, limited to one byte less than the buffer, always
    // leaves a terminating NUL, even when a long name is cut.
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    if (lpszFileName)
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
    m_strFilter = lpszFilter ? lpszFilter : "";
    // The "|" separators become NULs in place, so "Wave|*.wav||" turns into "Wave\0*.wav\0\0";
    // m_strFilter is a member so that m_ofn.lpstrFilter stays valid for the object's lifetime.
    for (char& c : m_strFilter)
        if (c == '|')
            c = '\0';
    // Without a filter, lpstrFilter stays null rather than pointing at an empty string.
    m_ofn.lpstrFilter = lpszFilter ? m_strFilter.c_str() : nullptr;
    m_ofn.lpstrFile = m_szFileName;
    // The size counts the NUL; both loops compare a chosen path's length plus one against it
    // before copying.
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = lpszDefExt;
}

CFileDialog::~CFileDialog() = default;

namespace {

std::unique_ptr<DesktopSaveDialog>& InstalledDesktopDialog()
{
    // A function-local static exists from its first use, so installing and querying do not depend
    // on the order of static initialization; installing again destroys the previous dialog.
    static std::unique_ptr<DesktopSaveDialog> dialog;
    return dialog;
}

// BRISOLA_SAVE_DIALOG=own: the program's own Save dialog, whatever the
// desktop offers.
bool OwnDialogWanted()
{
    const char* choice = std::getenv("BRISOLA_SAVE_DIALOG");
    return choice && std::strcmp(choice, "own") == 0;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a filter's patterns ("*.wav", " *.wav;*.wave ") name files with
// the default extension: then a name typed without one gets it.
bool FilterNamesExtension(const FileFilter& filter, const std::string& defExt)
{
    // Both sides are lowercased, so a pattern "*.WAV" matches the default extension "wav".
    const std::string patterns = Lower(filter.pattern), want = "*." + Lower(defExt);
    size_t start = 0;
    for (;;) {
        const size_t end = patterns.find(';', start);
        // Each ";"-separated piece is trimmed of spaces at both ends before comparing: "
        // *.wav;*.wave " yields "*.wav", which matches "*.wav"; a piece of spaces only (a is npos)
        // never matches.
        std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t a = p.find_first_not_of(' ');
        if (a != std::string::npos && p.substr(a, p.find_last_not_of(' ') - a + 1) == want)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

std::string FolderOf(const std::string& posix)
{
    const size_t slash = posix.rfind('/');
    // "/a/b.wav" gives "/a", "/b.wav" gives "/", and a path without a slash gives an empty string.
    return slash == std::string::npos ? std::string() : slash == 0 ? "/" : posix.substr(0, slash);
}

// Without a slash, rfind returns npos and npos + 1 wraps to 0, so the whole string is the name.
std::string NameOf(const std::string& posix) { return posix.substr(posix.rfind('/') + 1); }

// Enables the owner again when the desktop's dialog is done with it.
struct OwnerDisabled {
    // Only an owner that is a live, currently enabled window is disabled and remembered; the
    // destructor enables just that one, so an owner that was already disabled stays disabled.
    explicit OwnerDisabled(HWND owner) : hwnd(owner && IsWindow(owner) && owner->enabled ? owner : nullptr)
    {
        if (hwnd)
            EnableWindow(hwnd, FALSE);
    }
    ~OwnerDisabled()
    {
        if (hwnd && IsWindow(hwnd))
            EnableWindow(hwnd, TRUE);
    }
    HWND hwnd;
};

}   // namespace

DesktopSaveDialog* TheDesktopSaveDialog() { return InstalledDesktopDialog().get(); }

void InstallDesktopSaveDialog(std::unique_ptr<DesktopSaveDialog> dialog)
{
    InstalledDesktopDialog() = std::move(dialog);
}

INT_PTR CFileDialog::DoModalOnDesktop(HWND owner, const std::string& title)
{
    // The request starts from the model's filters and initial name; after a refused answer its
    // folder and name are updated, so the next Run reopens on what the user just chose.
    DesktopSaveRequest request;
    request.owner = owner;
    request.title = title;
    request.filters = m_pModel->Filters();
    request.fileName = m_pModel->InitialName();
    const std::string defExt = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : "";
    // The owner stays disabled across every repeated Run of the loop and is enabled again on each
    // return path.
    OwnerDisabled disabled(owner);
    for (;;) {
        const DesktopSaveAnswer answer = TheDesktopSaveDialog()->Run(request);
        switch (answer.kind) {
        // No desktop dialog to show: DoModal falls back to the display's chooser.
        case DesktopSaveAnswer::Kind::kUnavailable: return kNoDesktopDialog;
        case DesktopSaveAnswer::Kind::kCancelled: return IDCANCEL;
        case DesktopSaveAnswer::Kind::kFailed:
            AfxMessageBox(("The desktop's Save dialog failed: " + answer.reason + "\nNothing was saved.").c_str(),
                          MB_OK, 0);
            return IDCANCEL;
        case DesktopSaveAnswer::Kind::kChosen: break;
        }
        if (answer.path.empty()) {
            AfxMessageBox((answer.uri + "\nThis is not a file on this computer: the sample can be saved only to a "
                                        "folder of this computer or of a medium mounted on it.")
                              .c_str(),
                          MB_OK, 0);
            continue;   // the dialog opens again, where the desktop starts it
        }
        std::string posix = answer.path;
        // The system's dialog added the default extension to a name typed
        // without one while a filter of that extension was chosen; the
        // desktop's dialog asked about the name as typed, not about this one.
        bool extended = false;
        const std::string name = NameOf(posix);
        // The extension is added only when there is a default extension, the name has no dot, the
        // reported filter index is in range and that filter names the extension: "take1" with
        // filter "*.wav" and default "wav" becomes "take1.wav", while "take.1" is left as it is.
        if (!defExt.empty() && !name.empty() && name.find('.') == std::string::npos &&
            answer.filter < request.filters.size() && FilterNamesExtension(request.filters[answer.filter], defExt)) {
            posix += "." + defExt;
            extended = true;
        }
        // Set before any check, so whichever check refuses the name, the dialog reopens in its
        // folder with the possibly extended name.
        request.folder = FolderOf(posix);
        request.fileName = NameOf(posix);
        const auto drivePath = DriveMap::Current().ToDrivePath(posix);
        // Refused when the path maps to no drive or its last part is not a valid drive name.
        if (!drivePath || !DriveMap::IsDriveName(NameOf(posix))) {
            AfxMessageBox(
                (posix + "\nThis name cannot be used: it is on no drive, or a part of it contains \\ or ends in :.")
                    .c_str(),
                MB_OK, 0);
            continue;
        }
        struct stat st;
        // lstat does not follow a symbolic link, so only a real folder is refused here, not a link
        // to one.
        const bool exists = lstat(posix.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            AfxMessageBox((*drivePath + "\nThis is a folder. Give the name of a file.").c_str(), MB_OK, 0);
            continue;
        }
        // Only an extended name is asked about here; a No reopens the dialog.
        if (exists && extended && (m_ofn.Flags & OFN_OVERWRITEPROMPT) &&
            !TheDisplay().AskYesNo(owner, title.c_str(),
                                   (*drivePath + " already exists.\nDo you want to replace it?").c_str()))
            continue;
        // The buffer needs the path plus its NUL: with nMaxFile 4096, a path of 4095 bytes fits
        // and one of 4096 is refused.
        if (drivePath->size() + 1 > m_ofn.nMaxFile) {
            AfxMessageBox((*drivePath + "\nThis name is too long.").c_str(), MB_OK, 0);
            continue;
        }
        std::memcpy(m_ofn.lpstrFile, drivePath->c_str(), drivePath->size() + 1);
        FileDialogModel::NoteChosen(posix);
        return IDOK;
    }
}

INT_PTR CFileDialog::DoModal()
{
    // The owner is the parent, else the main window, else m_ofn.hwndOwner when neither exists.
    CWnd* ownerWnd = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    FileChooserRequest request;
    request.owner = ownerWnd ? ownerWnd->m_hWnd : m_ofn.hwndOwner;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_bOpenFileDialog ? "Open" : "Save As");
    // The desktop's own dialog first; the program's where there is none.
    if (!m_bOpenFileDialog && TheDesktopSaveDialog() && !OwnDialogWanted()) {
        const INT_PTR result = DoModalOnDesktop(request.owner, request.title);
        if (result != kNoDesktopDialog)
            return result;
    }
    request.filters = m_pModel->Filters();
    request.fileName = m_pModel->InitialName();
    // Not the process's current directory: that is wherever the program was
    // started (its data folder, for a desktop entry).
    const auto initial = m_ofn.lpstrInitialDir ? DriveMap::Current().ToPosix(m_ofn.lpstrInitialDir) : std::nullopt;
    // When there is no initial folder, it has no POSIX form, or the model refuses it, the model is
    // set again to the folder it already holds.
    if (!initial || !m_pModel->SetFolder(*initial))
        m_pModel->SetFolder(m_pModel->Folder());
    request.model = m_pModel.get();
    for (;;) {
        // Refreshed every round, because Enter may have moved the model into another folder.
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
        // Only kAskOverwrite asks first; a No reopens the chooser without choosing anything.
        if (d.outcome == FileDialogModel::Outcome::kAskOverwrite &&
            !TheDisplay().AskYesNo(request.owner, request.title.c_str(), d.question.c_str()))
            continue;
        if (d.drivePath.size() + 1 > m_ofn.nMaxFile) {
            AfxMessageBox((d.drivePath + "\nThis name is too long.").c_str(), MB_OK, 0);
            continue;
        }
        std::memcpy(m_ofn.lpstrFile, d.drivePath.c_str(), d.drivePath.size() + 1);
        // The choice is recorded only when the drive path maps back to a POSIX path; IDOK is
        // returned either way.
        if (auto posix = DriveMap::Current().ToPosix(d.drivePath))
            FileDialogModel::NoteChosen(*posix);
        return IDOK;
    }
}
