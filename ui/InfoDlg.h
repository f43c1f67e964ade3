// The Information dialog: the text of "Info.tnv", read whole from the
// process's current directory each time the dialog opens, shown in a
// read-only multi-line edit. A missing file shows an empty text; a read
// error is shown in a message box and the dialog opens all the same.
// UI thread.
#pragma once

#include "platform/framework/CDialog.h"
#include "platform/framework/CString.h"

class CInfoDlg : public CDialog {
public:
    explicit CInfoDlg(CWnd* pParent = nullptr);
    ~CInfoDlg() override;

    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};

class CFile;

// The information text of an open file as the dialog shows it: the file's
// bytes up to the first zero byte. A read error throws as CFile::Read does.
CString ReadInfoText(CFile& file);
