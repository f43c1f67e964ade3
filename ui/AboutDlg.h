// The About box: the maker's notice, name, address and numbers beside the
// program's icon. It has no code of its own: OK, Enter, Esc and the close
// box end it. UI thread.
#pragma once

#include "platform/framework/CDialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

protected:
    // Nothing to exchange.
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};
