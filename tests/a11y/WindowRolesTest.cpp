// What a screen reader is told of each window of the program, read off the
// window models as the display shows them: roles, names, labels and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/a11y/WindowRoles.h"
#include "platform/framework/CDialog.h"
#include "res/resource.h"
#include "support/HeadlessProgram.h"
#include "support/TestDisplay.h"
#include "ui/BrowserDlg.h"

namespace {

class WindowRolesTest : public HeadlessProgram {
public:
    void SetUp() override
    {
        HeadlessProgram::SetUp();
        tree.WriteFile("kick.wav", CanonicalWav(44100, 16, 2, 1000));
        tree.WriteFile("text.wav", std::string("not a wave"));
        drives.Install({{'c', tree.Root()}});
        OpenDialog();
    }

    // Selects the list's entry as the mouse does.
    void Select(const std::string& entry)
    {
        HWND list = Item(IDC_FILE_LIST);
        for (size_t i = 0; i < list->list->items.size(); ++i)
            if (list->list->items.Text(i) == entry)
                ListBoxClick(list, static_cast<int>(i), false);
    }
};

struct Expected {
    int id;
    Role role;
    const char* name;
};

TEST_F(WindowRolesTest, EveryControlHasTheRoleOfItsClassAndTheNameAUserReads)
{
    // Captions lose their "&"; the picture buttons are named by their
    // captions, the logo by what it shows; the frames are not there. The
    // transport keys, which the program draws latched, are toggles.
    const Expected rows[] = {
        {IDOK, Role::kPushButton, "Exit"},
        {IDC_ABOUT, Role::kPushButton, "About"},
        {IDC_INFO, Role::kPushButton, "Info"},
        {IDC_FILE_LIST, Role::kList, "c:\\*.wav"},
        {IDC_SAMPLE_NAME, Role::kEntry, "Current Sample:"},
        {IDC_PATH, Role::kLabel, "c:\\*.wav"},
        {IDC_FILE_HANDLING, Role::kPushButton, "File Handling / Search"},
        {IDC_STOP, Role::kToggleButton, "Stop"},
        {IDC_PLAY, Role::kToggleButton, "Play"},
        {IDC_CONTINUE, Role::kToggleButton, "Continue"},
        {IDC_SAVE_TO, Role::kPushButton, "Save To"},
        {IDC_LOGO, Role::kPushButton, "Brisola"},
        {IDC_CREATE_DIR, Role::kPushButton, "Create Directory"},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RoleOf(Item(row.id)), row.role);
        EXPECT_EQ(NameOf(Item(row.id)), row.name);
    }
    EXPECT_EQ(RoleOf(dlg->m_hWnd), Role::kDialog);
    EXPECT_EQ(NameOf(dlg->m_hWnd), "Tornevik's Brisola");
    std::vector<std::string> shown;
    for (HWND c : ExposedChildren(dlg->m_hWnd))
        shown.push_back(NameOf(c));
    EXPECT_EQ(shown.size(), 20u) << "23 controls less the three frames";
}

TEST_F(WindowRolesTest, EachValueIsLabelledByTheTextOnItsLeftWhateverItShows)
{
    // Empty at start, a file's values, a file that is no wave: the labels
    // stay where they are, and no value labels anything else.
    for (const char* entry : {"", "kick.wav", "text.wav"}) {
        SCOPED_TRACE(entry);
        if (*entry)
            Select(entry);
        EXPECT_EQ(LabelOf(Item(IDC_RESOLUTION))->text, "Resolution:");
        EXPECT_EQ(LabelOf(Item(IDC_FREQUENCY))->text, "Frequency:");
        EXPECT_EQ(LabelOf(Item(IDC_LENGTH))->text, "Length:");
        EXPECT_EQ(LabelledControl(LabelOf(Item(IDC_RESOLUTION))), Item(IDC_RESOLUTION));
        EXPECT_EQ(LabelOf(Item(IDC_SAMPLE_NAME))->text, "Current Sample:");
        EXPECT_EQ(LabelOf(Item(IDC_FILE_LIST)), Item(IDC_PATH));
        for (int value : {IDC_RESOLUTION, IDC_FREQUENCY, IDC_LENGTH})
            EXPECT_EQ(LabelledControl(Item(value)), nullptr);
        EXPECT_EQ(LabelOf(Item(IDC_PATH)), nullptr);
    }
    EXPECT_EQ(Item(IDC_RESOLUTION)->text, "0 Bit");
}

TEST_F(WindowRolesTest, TheStatesFollowTheFocusTheLookAndTheWindowInFront)
{
    States exit = StatesOf(Item(IDOK), dlg->m_hWnd);
    EXPECT_TRUE(exit.focused && exit.focusable && exit.enabled && exit.showing);
    EXPECT_TRUE(StatesOf(dlg->m_hWnd, dlg->m_hWnd).active);
    EXPECT_FALSE(StatesOf(dlg->m_hWnd, nullptr).active);
    EXPECT_FALSE(StatesOf(Item(IDC_PLAY), nullptr).pressed);
    SendMessageA(Item(IDC_PLAY), BM_SETSTATE, 1, 0);
    EXPECT_TRUE(StatesOf(Item(IDC_PLAY), nullptr).pressed);
    States name = StatesOf(Item(IDC_SAMPLE_NAME), nullptr);
    EXPECT_TRUE(name.readOnly && !name.editable && !name.multiLine);
    EXPECT_FALSE(StatesOf(Item(IDC_RESOLUTION), nullptr).focusable);
}

// The dialogs the commands open, on their own models.
class DialogRolesTest : public WindowRolesTest {};

TEST_F(DialogRolesTest, TheFieldsOfTheDialogsAreNamedByTheirTextsAndTheInformationIsMultiLine)
{
    struct Case {
        int dialog;
        int control;
        Role role;
        const char* name;
    };
    const Case cases[] = {
        {IDD_CREATE_DIR, IDC_SUBDIR_NAME, Role::kEntry, "SubDirectory Name"},
        {IDD_CREATE_DIR, IDOK, Role::kPushButton, "OK"},
        {IDD_CREATE_DIR, IDCANCEL, Role::kPushButton, "Cancel"},
        {IDD_INFO, IDC_INFO_TEXT, Role::kText, ""},
        {IDD_INFO, IDOK, Role::kPushButton, "OK"},
        {IDD_ABOUTBOX, IDOK, Role::kPushButton, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialog d(static_cast<UINT>(c.dialog));
        ASSERT_TRUE(d.Create(static_cast<UINT>(c.dialog)));
        HWND control = GetDlgItem(d.m_hWnd, c.control);
        EXPECT_EQ(RoleOf(control), c.role);
        EXPECT_EQ(NameOf(control), c.name);
        if (c.role == Role::kText) {
            const States s = StatesOf(control, nullptr);
            EXPECT_TRUE(s.multiLine && s.readOnly);
        }
        d.DestroyWindow();
    }
}

// A box is read whole in the screen's order (its template lists the
// address's lines in another); a text that labels a field is not repeated.
TEST_F(DialogRolesTest, ADialogIsDescribedByItsFreeTextsInTheScreensOrder)
{
    struct Case {
        int dialog;
        const char* description;
    };
    const Case cases[] = {
        {IDD_ABOUTBOX, "Brisola Version 1.0\nTornevik Software\nBruksgatan 14\n123 45 Skogsby, Sweden\n"
                       "Mail: brisola@example.com\nTel.: +46 555 012 345\nFax: +46 555 012 346"},
        {IDD_CREATE_DIR, ""},
        {IDD_INFO, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        CDialog d(static_cast<UINT>(c.dialog));
        ASSERT_TRUE(d.Create(static_cast<UINT>(c.dialog)));
        EXPECT_EQ(DescriptionOf(d.m_hWnd), c.description);
        EXPECT_EQ(DescriptionOf(GetDlgItem(d.m_hWnd, IDOK)), "");
        d.DestroyWindow();
    }
    // The main window's texts all label a field or a value.
    EXPECT_EQ(DescriptionOf(dlg->m_hWnd), "");
}

// A list under a label it shares with a read-only field (the own Save As:
// "Save in:", the folder beside it, its list below): the label is the
// list's, which is named with the folder, as the main list is with its path.
TEST_F(DialogRolesTest, AListThatSharesItsLabelWithAReadOnlyFieldIsNamedWithTheFieldsText)
{
    CDialog d(static_cast<UINT>(IDD_CREATE_DIR));
    ASSERT_TRUE(d.Create(static_cast<UINT>(IDD_CREATE_DIR)));
    for (HWND c : std::vector<HWND>(d.m_hWnd->children))
        DestroyWindow(c);
    HWND label = CreateWindowModel("static", "Save in:", WS_CHILD | WS_VISIBLE, 1, d.m_hWnd, RECT{10, 10, 100, 34});
    HWND folder = CreateWindowModel("edit", "c:\\sub\\", WS_CHILD | WS_VISIBLE | ES_READONLY, 2, d.m_hWnd,
                                    RECT{100, 10, 430, 34});
    HWND list =
        CreateWindowModel("listbox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 3, d.m_hWnd, RECT{10, 44, 430, 200});
    ASSERT_EQ(LabelOf(list), label);
    EXPECT_EQ(LabelOf(folder), label);
    EXPECT_EQ(LabelledControl(label), list);
    EXPECT_EQ(NameOf(list), "Save in: c:\\sub\\");
    EXPECT_EQ(NameOf(folder), "Save in:");
    EXPECT_EQ(ListPlacedBy(folder), list);
    // A field that can be typed in names no list.
    folder->style &= ~static_cast<DWORD>(ES_READONLY);
    EXPECT_EQ(NameOf(list), "Save in:");
    EXPECT_EQ(ListPlacedBy(folder), nullptr);
    d.DestroyWindow();
}

}   // namespace
