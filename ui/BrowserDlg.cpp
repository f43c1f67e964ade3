/*
 * Runs the browser window: the list shows the entries for m_strSearchSpec, and a decoded selection
 * either moves the search to a new spec or loads one CWaveSample. Buttons and keys then play,
 * pause and stop that sample. m_pSample is the single shared sample: every change of selection or
 * spec drops it first, and PostNcDestroy deletes it together with the dialog. PreTranslateMessage
 * swallows clicks on Play and Continue before those buttons see them, so their looks are set by
 * hand through BM_SETSTATE. Destroying the window posts the quit message that ends the program's
 * loop.
 */
#include "ui/BrowserDlg.h"

#include "browser/SearchSpec.h"
#include "platform/framework/CFileDialog.h"
#include "platform/framework/DataExchange.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DropFiles.h"
#include "platform/winapi/FileAttributes.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/WinExec.h"
#include "res/resource.h"
#include "sample/WaveSample.h"
#include "ui/AboutDlg.h"
#include "ui/CreateDirDlg.h"
#include "ui/InfoDlg.h"

namespace {
// Bytes reserved in the CString for DlgDirSelectExA; the call is given kDecodeCount, which is
// below this size.
constexpr int kDecodeBufferBytes = 512;
constexpr int kDecodeCount = 260;
// When the low word of GetDialogBaseUnits equals this, OnInitDialog loads the _SMALL bitmap set.
constexpr WORD kSmallSetBaseUnit = 8;
}   // namespace

BEGIN_MESSAGE_MAP(CBrowserDlg, CDialog)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_ABOUT, OnAbout)
    ON_LBN_SELCHANGE(IDC_FILE_LIST, OnSelchangeFileList)
    ON_LBN_DBLCLK(IDC_FILE_LIST, OnDblclkFileList)
    ON_BN_CLICKED(IDC_STOP, OnStop)
    ON_BN_CLICKED(IDC_SAVE_TO, OnSaveTo)
    ON_BN_CLICKED(IDC_FILE_HANDLING, OnFileHandling)
    ON_BN_CLICKED(IDC_INFO, OnInfo)
    ON_BN_CLICKED(IDC_CREATE_DIR, OnCreateDir)
    ON_MESSAGE(MM_MCINOTIFY, OnMciNotify)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

CBrowserDlg::CBrowserDlg(CWnd* pParent) : CDialog(IDD_MAIN, pParent)
{
    m_strSampleName = "";
    m_strResolution = "";
    m_strFrequency = "";
    m_strLength = "";
    m_strSpecText = "";
    // This is set before Create because OnInitDialog runs inside Create and lists this spec;
    // m_strSpecText mirrors it for the path field.
    m_strSearchSpec = kStartSearchSpec;
    m_strSpecText = m_strSearchSpec;
    m_pSample = nullptr;
    // Create makes the dialog modeless and runs OnInitDialog before the constructor returns, so
    // every member that OnInitDialog reads must be set above.
    Create(IDD_MAIN, pParent);
}

// The sample is gone already: PostNcDestroy deleted it.
CBrowserDlg::~CBrowserDlg() = default;

// UpdateData(FALSE) in the handlers goes through here to push the sample texts and the path text
// to the screen.
void CBrowserDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAMPLE_NAME, m_strSampleName);
    DDX_Text(pDX, IDC_RESOLUTION, m_strResolution);
    DDX_Text(pDX, IDC_FREQUENCY, m_strFrequency);
    DDX_Text(pDX, IDC_LENGTH, m_strLength);
    DDX_Control(pDX, IDC_FILE_LIST, m_lbFiles);
    DDX_Text(pDX, IDC_PATH, m_strSpecText);
}

BOOL CBrowserDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // LOWORD of the base units is the horizontal dialog base unit.
    const bool small = LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits())) == kSmallSetBaseUnit;
    // Each row gives a button member, the template control it takes over, and its released and
    // pushed bitmap ids; the logo has no pushed bitmap, so 0 is passed.
    struct {
        CBitmapButton& button;
        int id;
        int released, pushed;
    } buttons[] = {
        {m_btnStop, IDC_STOP, small ? IDB_STOP_UP_SMALL : IDB_STOP_UP, small ? IDB_STOP_DOWN_SMALL : IDB_STOP_DOWN},
        {m_btnPlay, IDC_PLAY, small ? IDB_PLAY_UP_SMALL : IDB_PLAY_UP, small ? IDB_PLAY_DOWN_SMALL : IDB_PLAY_DOWN},
        {m_btnContinue, IDC_CONTINUE, small ? IDB_CONTINUE_UP_SMALL : IDB_CONTINUE_UP,
         small ? IDB_CONTINUE_DOWN_SMALL : IDB_CONTINUE_DOWN},
        {m_btnLogo, IDC_LOGO, small ? IDB_LOGO_SMALL : IDB_LOGO, 0},
    };
    for (auto& b : buttons) {
        // SubclassDlgItem attaches the member to the template's control so that it draws the
        // loaded bitmaps; SizeToContent then fits the control to the bitmap.
        b.button.SubclassDlgItem(b.id, this);
        b.button.LoadBitmaps(static_cast<UINT>(b.released), static_cast<UINT>(b.pushed), 0, 0);
        b.button.SizeToContent();
    }

    // Fills the list for the starting spec; DragAcceptFiles lets WM_DROPFILES reach OnDropFiles.
    ListSearchSpec(m_lbFiles.m_hWnd, m_strSearchSpec);
    DragAcceptFiles(TRUE);
    return TRUE;
}

void CBrowserDlg::OnOK()
{
    CDialog::OnOK();
    // A modeless dialog must destroy its own window; this leads to OnDestroy and then
    // PostNcDestroy, which deletes this object, so no code may follow it.
    DestroyWindow();
}

// Esc and the close box destroy the window without the base OnCancel.
void CBrowserDlg::OnCancel() { DestroyWindow(); }

void CBrowserDlg::OnDestroy()
{
    // Default runs the window's normal WM_DESTROY handling; the quit message then ends the message
    // loop.
    Default();
    PostQuitMessage(0);
}

void CBrowserDlg::PostNcDestroy()
{
    if (m_pSample)
        delete m_pSample;
    // After the final window message the object frees itself; no member may be touched after this.
    delete this;
}

CString CBrowserDlg::DecodeSelection()
{
    CString decoded;
    // DlgDirSelectExA copies the selected entry's text, without the list's drive and directory
    // decoration, into the buffer; ReleaseBuffer(-1) sets the length at the first zero.
    DlgDirSelectExA(m_hWnd, decoded.GetBuffer(kDecodeBufferBytes), kDecodeCount, IDC_FILE_LIST);
    decoded.ReleaseBuffer(-1);
    return decoded;
}

// BM_SETSTATE changes only the highlighted look; it sends no click and touches no sample state.
void CBrowserDlg::SetLook(CButton& button, BOOL pushed) { button.SendMessage(BM_SETSTATE, pushed ? 1 : 0, 0); }

void CBrowserDlg::ReleasePlayAndContinue()
{
    SetLook(m_btnPlay, FALSE);
    SetLook(m_btnContinue, FALSE);
}

void CBrowserDlg::DropSample()
{
    if (m_pSample) {
        delete m_pSample;
        m_pSample = nullptr;
    }
}

// The sample is dropped first, so after a drive or folder is selected no sample is loaded, and
// Save To and the play handlers find none.
void CBrowserDlg::OnSelchangeFileList()
{
    DropSample();
    ReleasePlayAndContinue();
    CString decoded = DecodeSelection();
    if (ClassifyEntry(decoded) == EntryKind::kFile) {
        m_strSampleName = decoded;
        // The path comes from the current spec and the decoded name; FormatSampleInfo fills the
        // frequency, length and resolution texts from the new sample.
        m_pSample = new CWaveSample(SamplePath(m_strSearchSpec, m_strSampleName));
        FormatSampleInfo(*m_pSample, m_strFrequency, m_strLength, m_strResolution);
    }
    UpdateData(FALSE);
}

// On a file entry a double click toggles the sample: a playing sample is stopped and any other is
// played from its start. With no sample loaded it does nothing. Any other entry moves the search.
void CBrowserDlg::OnDblclkFileList()
{
    CString decoded = DecodeSelection();
    if (ClassifyEntry(decoded) == EntryKind::kFile) {
        if (m_pSample) {
            if (m_pSample->m_bPlaying)
                OnStop();
            else
                OnPlay();
        }
        return;
    }
    MoveTo(NextSearchSpec(m_strSearchSpec, decoded));
}

void CBrowserDlg::MoveTo(const CString& spec)
{
    // The sample is dropped before the spec changes because it belongs to a file of the old
    // listing.
    DropSample();
    ReleasePlayAndContinue();
    m_strSearchSpec = spec;
    // RelistSearchSpec replaces the list contents, and the sample texts are cleared because no
    // file of the new listing is loaded.
    RelistSearchSpec(m_lbFiles.m_hWnd, m_strSearchSpec);
    m_strSampleName = "";
    m_strFrequency = "";
    m_strLength = "";
    m_strResolution = "";
    m_strSpecText = m_strSearchSpec;
    UpdateData(FALSE);
}

void CBrowserDlg::SetLooks(BOOL stop, BOOL play, BOOL cont)
{
    SetLook(m_btnStop, stop);
    SetLook(m_btnPlay, play);
    SetLook(m_btnContinue, cont);
}

void CBrowserDlg::OnPlay()
{
    if (m_pSample) {
        // A refused play leaves nothing playing, and nothing may look so.
        const int bPlayed = m_pSample->PlayFromStart(this);
        SetLooks(FALSE, bPlayed || m_pSample->m_bPlaying, FALSE);
    } else {
        // Without a sample, Stop is shown pushed and the other two released.
        SetLooks(TRUE, FALSE, FALSE);
    }
}

void CBrowserDlg::OnContinue()
{
    if (m_pSample) {
        // A refused continue leaves nothing playing or paused: all released.
        // A refused pause leaves the sample playing, and it looks so.
        const int bDone = m_pSample->PauseOrContinue(this);
        if (!bDone && !m_pSample->m_bPlaying)
            SetLooks(FALSE, FALSE, FALSE);
        else
            SetLooks(FALSE, TRUE, m_pSample->m_bPlaying ? FALSE : TRUE);
    } else {
        SetLooks(TRUE, FALSE, FALSE);
    }
}

void CBrowserDlg::OnStop()
{
    // Stop's own look is left to the button, whose clicks are not intercepted.
    if (m_pSample)
        m_pSample->Stop();
    ReleasePlayAndContinue();
}

// MM_MCINOTIFY is the MCI notification message; if the sample is still flagged as playing, OnStop
// stops it and releases the buttons. Neither parameter is read.
LRESULT CBrowserDlg::OnMciNotify(WPARAM, LPARAM)
{
    if (m_pSample && m_pSample->m_bPlaying)
        OnStop();
    return 0;
}

int CBrowserDlg::FindFileEntry(const CString& name)
{
    const int n = m_lbFiles.GetCount();
    for (int i = 0; i < n; ++i) {
        CString text;
        m_lbFiles.GetText(i, text);
        // CString == compares exactly, case included, so the first entry whose text matches the
        // name character for character wins.
        if (text == name)
            return i;
    }
    return LB_ERR;
}

// A folder dropped on the window is listed; a WAV file is listed in its
// folder and selected, as a click on it would. The first folder or WAV
// file of the drop is taken and the rest left; a drop of neither does
// nothing.
void CBrowserDlg::OnDropFiles(HDROP hDropInfo)
{
    // nFiles, the count of dropped paths, bounds the loop over their indices.
    const UINT nFiles = DragQueryFileA(hDropInfo, kDragQueryCount, nullptr, 0);
    for (UINT i = 0; i < nFiles; ++i) {
        CString strPath;
        // Asked with no buffer, DragQueryFileA gives the path length without the terminating zero,
        // so the buffer and the size passed are one larger. ReleaseBuffer then sets exactly that
        // length.
        const UINT nLength = DragQueryFileA(hDropInfo, i, nullptr, 0);
        DragQueryFileA(hDropInfo, i, strPath.GetBuffer(static_cast<int>(nLength) + 1), nLength + 1);
        strPath.ReleaseBuffer(static_cast<int>(nLength));
        const DWORD dwAttributes = GetFileAttributesA(strPath);
        // A path whose attributes cannot be read is skipped in favour of the next one.
        if (dwAttributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            MoveTo(FolderSearchSpec(strPath));
            break;
        }
        const int nCut = strPath.ReverseFind('\\');
        CString strName = strPath.Mid(nCut + 1);
        if (nCut < 0 || !IsWavFileName(strName))
            continue;
        MoveTo(FolderSearchSpec(strPath.Left(nCut + 1)));
        const int nIndex = FindFileEntry(strName);
        // The file is selected only if the new listing shows it; SetCurSel sends no LBN_SELCHANGE,
        // so the handler is called to load the sample.
        if (nIndex != LB_ERR) {
            m_lbFiles.SetCurSel(nIndex);
            OnSelchangeFileList();
        }
        break;
    }
    // DragFinish frees the drop handle on every way out of the loop.
    DragFinish(hDropInfo);
}

void CBrowserDlg::MoveSelection(UINT vk)
{
    // With nothing selected, GetCurSel gives LB_ERR (-1). Up then selects 0, since -2 is not above
    // 0, and Down selects 0 if the list has entries. Up at 0 stays there; Down at the last entry
    // does nothing.
    const int i = m_lbFiles.GetCurSel();
    if (vk == VK_UP) {
        m_lbFiles.SetCurSel(i - 1 > 0 ? i - 1 : 0);
    } else {
        const int n = m_lbFiles.GetCount();
        if (i + 1 < n)
            m_lbFiles.SetCurSel(i + 1);
    }
}

BOOL CBrowserDlg::PreTranslateMessage(MSG* pMsg)
{
    // Returning TRUE keeps a message from being dispatched, so the handled clicks and keys never
    // reach the control under them.
    switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A press on Play or Continue runs its handler at once and the button never sees it, which
        // is why the handlers set the looks.
        const int id = ::GetDlgCtrlID(pMsg->hwnd);
        if (id == IDC_PLAY) {
            OnPlay();
            return TRUE;
        }
        if (id == IDC_CONTINUE) {
            OnContinue();
            return TRUE;
        }
        return FALSE;
    }
    case WM_KEYDOWN:
        switch (pMsg->wParam) {
        case VK_DOWN:
        // Arrows only move the highlight while they are held; the sample is loaded on key release
        // below, so repeated key downs do not load every entry passed.
        case VK_UP: MoveSelection(static_cast<UINT>(pMsg->wParam)); return TRUE;
        // Space acts as a double click on the current entry.
        case VK_SPACE: OnDblclkFileList(); return TRUE;
        // Letter keys run the button actions; X ends the program through OnOK.
        case 'X': OnOK(); return TRUE;
        case 'S': OnFileHandling(); return TRUE;
        case 'T': OnSaveTo(); return TRUE;
        case 'C': OnCreateDir(); return TRUE;
        case 'I': OnInfo(); return TRUE;
        case 'A': OnAbout(); return TRUE;
        default: return FALSE;
        }
    case WM_KEYUP:
        if (pMsg->wParam == VK_DOWN || pMsg->wParam == VK_UP) {
            OnSelchangeFileList();
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

void CBrowserDlg::OnAbout()
{
    // Modal with no parent: the call returns when the box closes.
    CAboutDlg aboutDlg(nullptr);
    aboutDlg.DoModal();
}

void CBrowserDlg::OnInfo()
{
    CInfoDlg infoDlg(nullptr);
    infoDlg.DoModal();
}

void CBrowserDlg::OnCreateDir()
{
    CCreateDirDlg createDirDlg(nullptr);
    // The edit starts with a text derived from the path field; the dialog itself makes the
    // directory.
    createDirDlg.m_strDirName = CreateDirectoryPrefix(m_strSpecText);
    createDirDlg.DoModal();
}

void CBrowserDlg::OnSaveTo()
{
    if (!m_pSample)
        return;
    // Only the part after the last backslash is offered as the save name: sub\a.wav gives a.wav,
    // and a name without a backslash is used whole.
    CString strName = m_strSampleName.Mid(m_strSampleName.ReverseFind('\\') + 1);
    CFileDialog fileDlg(FALSE, "wav", strName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        "Wave Files | *.wav | All  Files | *.* ||", this);
    // Cancel returns without copying.
    if (fileDlg.DoModal() != IDOK)
        return;
    // lpstrFile holds the full chosen path, which CopyTo receives as the destination.
    CString strDest(fileDlg.m_ofn.lpstrFile);
    m_pSample->CopyTo(strDest);
}

// WinExec starts Explorer and returns without waiting for it.
void CBrowserDlg::OnFileHandling() { WinExec("explorer.exe", SW_SHOW); }
