/*
 * Edits one directory path and, on OK, makes that directory; if that fails, the dialog stays open
 * with a message.
 */
#include "ui/CreateDirDlg.h"

#include "platform/framework/DataExchange.h"
#include "platform/framework/MessageBox.h"
#include "platform/winapi/MakeDirectory.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CCreateDirDlg, CDialog)
END_MESSAGE_MAP()

CCreateDirDlg::CCreateDirDlg(CWnd* pParent) : CDialog(IDD_CREATE_DIR, pParent) { m_strDirName = ""; }

CCreateDirDlg::~CCreateDirDlg() = default;

void CCreateDirDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SUBDIR_NAME, m_strDirName);
}

BOOL CCreateDirDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CCreateDirDlg::OnOK()
{
    // Reads the edit first; a nonzero _mkdir result keeps the dialog open, and only success
    // reaches the closing base OnOK.
    UpdateData(TRUE);
    if (_mkdir(m_strDirName) != 0) {
        AfxMessageBox("Can't create directory.", MB_OK, 0);
        return;
    }
    CDialog::OnOK();
}
