// The framework's dialogs on the window models: modal loops, the owner,
// destruction order, and what the main loop's pre-translation sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BrowserApp.h"
#include "platform/framework/NullDisplay.h"
#include "platform/framework/CDialog.h"
#include "platform/winapi/PostedQueue.h"
#include "res/BrisolaResources.h"
#include "res/resource.h"
#include "support/TestDisplay.h"

namespace {

// The order in which the dialogs' callbacks ran, compared as a whole at the end.
std::vector<std::string> g_events;

class OwnerDlg : public CDialog {
public:
    // Created modeless. Its pre-translation logs an entry, and the expected log has none, so the
    // modal loop never calls it.
    OwnerDlg() : CDialog(IDD_ABOUTBOX) { Create(IDD_ABOUTBOX); }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        g_events.push_back("owner pre-translate");
        return CDialog::PreTranslateMessage(msg);
    }
};

class RecordingDlg : public CDialog {
public:
    explicit RecordingDlg(CWnd* owner) : CDialog(IDD_ABOUTBOX, owner) {}
    // Both messages are posted before the loop runs: a key for the owner, then OK.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        g_events.push_back("init");
        // Something arrives while the modal loop runs: a key for the owner,
        // then the command that ends the dialog.
        PostMessageA(m_pParentWnd->m_hWnd, WM_KEYDOWN, 'X', 0);
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    // Records whether the owner is disabled while the modal loop is still running.
    void OnOK() override
    {
        g_events.push_back(std::string("ok, owner ") +
                           (IsWindowEnabled(m_pParentWnd->m_hWnd) ? "enabled" : "disabled"));
        CDialog::OnOK();
    }
    // Records whether the first control still exists when WM_DESTROY arrives, and keeps its handle
    // for PostNcDestroy to check.
    afx_msg void OnDestroy()
    {
        HWND first = m_hWnd->children.empty() ? nullptr : m_hWnd->children.front();
        g_events.push_back(std::string("destroy, controls ") + (first && IsWindow(first) ? "there" : "gone"));
        firstControl = first;
        CDialog::OnDestroy();
    }
    void PostNcDestroy() override
    {
        g_events.push_back(std::string("post-nc-destroy, controls ") + (IsWindow(firstControl) ? "there" : "gone"));
    }
    HWND firstControl = nullptr;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingDlg, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

}   // namespace

TEST(Dialog, ModalLoopDisablesTheOwnerSkipsItsPreTranslationAndDestroysInOrder)
{
    InstallNullDisplay();
    InstallBrisolaResources();
    ResetPostedQueue();
    g_events.clear();
    OwnerDlg owner;
    ASSERT_NE(owner.m_hWnd, nullptr);
    RecordingDlg dlg(&owner);
    // The owner is re-enabled once DoModal returns, and the dialog's handle is cleared.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "ok, owner disabled", "destroy, controls there",
                                                  "post-nc-destroy, controls gone"}));
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    owner.DestroyWindow();
}

TEST(Dialog, AMissingTemplateFailsInsteadOfShowingNothing)
{
    InstallNullDisplay();
    InstallBrisolaResources();
    // No template has id 9999, so DoModal returns -1 and Create returns FALSE.
    CDialog dlg(9999);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(dlg.Create(9999));
}
