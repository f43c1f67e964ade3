// The Create Directory dialog: an edit holding a directory path, OK makes
// that one directory (the dialog stays open with a message when it cannot),
// Cancel, Esc and the close box make nothing. UI thread.
#pragma once

#include "platform/framework/CDialog.h"
#include "platform/framework/CString.h"

class CCreateDirDlg : public CDialog {
public:
    explicit CCreateDirDlg(CWnd* pParent = nullptr);
    ~CCreateDirDlg() override;

    CString m_strDirName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};
