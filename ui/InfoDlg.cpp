#include "ui/InfoDlg.h"

#include <cstdint>

#include "platform/framework/CFile.h"
#include "platform/framework/DataExchange.h"
#include "res/resource.h"

namespace {
constexpr const char* kInfoFileName = "Info.tnv";
// More than any information text; it keeps a huge or growing file from
// running past the buffer or the edit's reach.
constexpr uint64_t kInfoTextMaxBytes = 256ull << 20;
}   // namespace

BEGIN_MESSAGE_MAP(CInfoDlg, CDialog)
END_MESSAGE_MAP()

CInfoDlg::CInfoDlg(CWnd* pParent) : CDialog(IDD_INFO, pParent) { m_strText = ""; }

CInfoDlg::~CInfoDlg() = default;

void CInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_TEXT, m_strText);
}

BOOL CInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CFile file;
    if (file.Open(kInfoFileName, CFile::modeRead, nullptr))
        m_strText = ReadInfoText(file);
    UpdateData(FALSE);
    return TRUE;
}

CString ReadInfoText(CFile& file)
{
    CString text;
    // One length for the buffer and the read, so that a file that grows
    // meanwhile cannot overrun it.
    const uint64_t fileLength = file.GetLength();
    const UINT length = static_cast<UINT>(fileLength < kInfoTextMaxBytes ? fileLength : kInfoTextMaxBytes);
    char* buffer = text.GetBuffer(static_cast<int>(length));
    file.Read(buffer, length);
    text.ReleaseBuffer(-1);
    return text;
}
