// The Information dialog: the text of "Info.tnv", read whole from the
// process's current directory each time the dialog opens, shown in a
// read-only multi-line edit. A missing file shows an empty text; a read
// error is shown in a message box and the dialog opens all the same.
// UI thread.
#pragma once

#include <cstddef>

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

// The text that count bytes of the information file give: everything
// before the first zero byte. Safe for any bytes (fuzzing entry point).
CString InfoTextFromBytes(const char* bytes, size_t count);
