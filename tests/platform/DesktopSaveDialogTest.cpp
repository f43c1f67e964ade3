// CFileDialog::DoModal on the desktop's Save dialog, scripted: what it is
// asked, and what each answer becomes (the drive path the program's own
// dialog would give, the default extension, the program's question, the
// boxes), and when the program's own dialog takes its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/CFileDialog.h"
#include "platform/framework/DesktopSaveDialog.h"
#include "platform/framework/FileDialogModel.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"
#include "support/TestDisplay.h"

namespace {

// Split at each '|', keeping the spaces, this gives two filters, "Wave Files " at index 0 and "
// All  Files " at index 1. The rows below show the effect: an answer on filter 0 gets ".wav" added
// to a bare name, and one on filter 1 keeps the name as typed.
const char* const kFilter = "Wave Files | *.wav | All  Files | *.* ||";
using Kind = DesktopSaveAnswer::Kind;

// Gives the scripted answers in turn (then Cancel) and keeps each request.
class ScriptedDesktopDialog : public DesktopSaveDialog {
public:
    // Every request is recorded before it is answered, so the rounds are counted even after the
    // script runs out. An empty script answers Cancel, and that Cancel is what ends the reopening
    // after a No or a refused name.
    DesktopSaveAnswer Run(const DesktopSaveRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty()) {
            DesktopSaveAnswer cancel;
            cancel.kind = Kind::kCancelled;
            return cancel;
        }
        DesktopSaveAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<DesktopSaveAnswer> answers;
    std::vector<DesktopSaveRequest> requests;
};

DesktopSaveAnswer Chosen(const std::string& path, size_t filter = 0, const std::string& uri = "")
{
    DesktopSaveAnswer a;
    a.kind = Kind::kChosen;
    a.path = path;
    a.uri = uri.empty() ? "file://" + path : uri;
    a.filter = filter;
    return a;
}

// Sets only the kind and the reason, for the Failed and Unavailable answers.
DesktopSaveAnswer OfKind(Kind kind, const std::string& reason = "")
{
    DesktopSaveAnswer a;
    a.kind = kind;
    a.reason = reason;
    return a;
}

class DesktopSaveDialogTest : public ::testing::Test {
protected:
    // The variable is cleared so the desktop's dialog is tried first. Drive c: is the tree's "c"
    // folder, holding samples/old.wav with the text "x". "outside" lies on no drive. ForgetSaves
    // runs here and in TearDown so each test starts from the same model state. The raw pointers
    // stay usable after ownership moves into ScopedDisplay and InstallDesktopSaveDialog.
    void SetUp() override
    {
        unsetenv("BRISOLA_SAVE_DIALOG");
        tree.MakeDir("c/samples");
        tree.WriteFile("c/samples/old.wav", "x");
        tree.MakeDir("outside");
        drives.Install({{'c', tree.Path("c")}});
        FileDialogModel::ForgetSaves();
        auto d = std::make_unique<ScriptedDisplay>();
        display = d.get();
        installed = std::make_unique<ScopedDisplay>(std::move(d));
        auto desktop = std::make_unique<ScriptedDesktopDialog>();
        this->desktop = desktop.get();
        InstallDesktopSaveDialog(std::move(desktop));
    }
    void TearDown() override
    {
        // Installing nullptr replaces the scripted dialog, after which the raw desktop pointer
        // must not be used.
        InstallDesktopSaveDialog(nullptr);
        unsetenv("BRISOLA_SAVE_DIALOG");
        FileDialogModel::ForgetSaves();
    }

    TempTree tree;
    ScopedDriveMap drives;
    std::unique_ptr<ScopedDisplay> installed;
    ScriptedDisplay* display = nullptr;
    ScriptedDesktopDialog* desktop = nullptr;
    RecordingMessageBoxes boxes;
};

}   // namespace

TEST_F(DesktopSaveDialogTest, ItIsAskedWithTheProgramsArgumentsAndNoFolder)
{
    // FALSE makes this a Save dialog, with "wav" as the default extension and DRUM.WAV as the
    // name. With no script the desktop answers Cancel.
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(desktop->requests.size(), 1u);
    const DesktopSaveRequest& r = desktop->requests[0];
    EXPECT_EQ(r.title, "Save As");
    EXPECT_EQ(r.fileName, "DRUM.WAV");
    EXPECT_EQ(r.folder, "");   // the desktop's dialog starts where it starts
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].name, "Wave Files ");
    EXPECT_EQ(r.filters[1].name, " All  Files ");
    // Cancel: nothing shown, nothing asked, the program's own dialog not opened.
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "DRUM.WAV");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(display->requests.empty());
}

// Each answer, as the path CopyTo gets, the questions asked and the boxes.
TEST_F(DesktopSaveDialogTest, EachAnswerBecomesTheDrivePathTheSystemsDialogGave)
{
    const std::string dir = tree.Path("c/samples");
    // yesNo scripts the replies to the program's own overwrite question. questions counts how
    // often that question was asked, boxes counts the message boxes, and rounds counts the desktop
    // dialog's runs. boxHas must appear in the first box.
    struct Row {
        const char* name;
        std::vector<DesktopSaveAnswer> answers;
        std::vector<bool> yesNo;
        INT_PTR result;
        std::string path;   // when IDOK
        size_t questions, boxes, rounds;
        std::string boxHas;
    };
    // Example row ".wav makes it an existing file, No": the answer names samples/old on filter 0.
    // ".wav" makes it old.wav, which exists, so the program asks. No reopens the desktop dialog as
    // round 2, whose empty script cancels, giving IDCANCEL. When the name is kept as typed, the
    // program asks nothing, leaving that to the desktop's dialog.
    const std::vector<Row> rows = {
        {"a name without an extension, Wave Files",
         {Chosen(dir + "/copy")},
         {},
         IDOK,
         "c:\\samples\\copy.wav",
         0,
         0,
         1,
         ""},
        {"a name without an extension, All Files",
         {Chosen(dir + "/copy", 1)},
         {},
         IDOK,
         "c:\\samples\\copy",
         0,
         0,
         1,
         ""},
        {"a name with an extension keeps it",
         {Chosen(dir + "/KICK.WAV")},
         {},
         IDOK,
         "c:\\samples\\KICK.WAV",
         0,
         0,
         1,
         ""},
        {"an existing file named as typed: the desktop asked",
         {Chosen(dir + "/old.wav")},
         {},
         IDOK,
         "c:\\samples\\old.wav",
         0,
         0,
         1,
         ""},
        {".wav makes it an existing file: asked, Yes",
         {Chosen(dir + "/old")},
         {true},
         IDOK,
         "c:\\samples\\old.wav",
         1,
         0,
         1,
         ""},
        {".wav makes it an existing file: asked, No, then Cancel",
         {Chosen(dir + "/old")},
         {false},
         IDCANCEL,
         "",
         1,
         0,
         2,
         ""},
        {"a place that is no local file: refused naming it",
         {Chosen("", 0, "sftp://nas/share/x.wav")},
         {},
         IDCANCEL,
         "",
         0,
         1,
         2,
         "sftp://nas/share/x.wav"},
        {"a file on no drive: refused",
         {Chosen(tree.Path("outside") + "/x.wav")},
         {},
         IDCANCEL,
         "",
         0,
         1,
         2,
         "on no drive"},
        {"the dialog failed",
         {OfKind(Kind::kFailed, "its backend ended.")},
         {},
         IDCANCEL,
         "",
         0,
         1,
         1,
         "The desktop's Save dialog failed: its backend ended."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row resets both scripts and every record, so no row sees another's answers or
        // counts.
        desktop->answers.assign(row.answers.begin(), row.answers.end());
        desktop->requests.clear();
        display->answers.assign(row.yesNo.begin(), row.yesNo.end());
        display->questions.clear();
        boxes.shown.clear();
        CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
        EXPECT_EQ(dlg.DoModal(), row.result);
        if (row.result == IDOK)
            EXPECT_EQ(dlg.GetPathName(), row.path);
        EXPECT_EQ(display->questions.size(), row.questions);
        if (row.questions)
            EXPECT_EQ(display->questions[0], row.path.empty()
                                                 ? "c:\\samples\\old.wav already exists.\nDo you want to "
                                                   "replace it?"
                                                 : row.path + " already exists.\nDo you want to replace it?");
        ASSERT_EQ(boxes.shown.size(), row.boxes);
        if (row.boxes)
            EXPECT_NE(boxes.shown[0].find(row.boxHas), std::string::npos) << boxes.shown[0];
        EXPECT_EQ(desktop->requests.size(), row.rounds);
        // No answer in the table, the failure included, may fall back to the program's own dialog.
        EXPECT_TRUE(display->requests.empty()) << "the program's own dialog opened";
    }
}

// After No (or a refused name) the dialog opens again where the user was,
// with the name as it stands now.
TEST_F(DesktopSaveDialogTest, AfterNoItOpensAgainInTheFolderWithTheName)
{
    // "old" plus ".wav" names the existing file, and the scripted No refuses to replace it.
    desktop->answers = {Chosen(tree.Path("c/samples") + "/old")};
    display->answers = {false};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(desktop->requests.size(), 2u);
    // The second round opens in the first answer's folder, with the extended name. The unchanged
    // "x" shows nothing was written.
    EXPECT_EQ(desktop->requests[1].folder, tree.Path("c/samples"));
    EXPECT_EQ(desktop->requests[1].fileName, "old.wav");
    EXPECT_EQ(tree.ReadFile("c/samples/old.wav"), "x");
}

TEST_F(DesktopSaveDialogTest, TheProgramsOwnDialogOpensWhereNoneAnswersOrWhenAskedFor)
{
    // The order matters: the variable set in the true pass is only cleared in TearDown.
    // Unavailable costs one desktop request, while "own" skips the desktop entirely. Either way,
    // the own dialog's "c:\samples\mine" gains ".wav".
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "BRISOLA_SAVE_DIALOG=own" : "unavailable");
        if (own)
            setenv("BRISOLA_SAVE_DIALOG", "own", 1);
        desktop->answers = {OfKind(Kind::kUnavailable)};
        desktop->requests.clear();
        display->requests.clear();
        display->choices = {"c:\\samples\\mine"};
        CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetPathName(), "c:\\samples\\mine.wav");
        EXPECT_EQ(desktop->requests.size(), own ? 0u : 1u);
        EXPECT_EQ(display->requests.size(), 1u);
        EXPECT_TRUE(boxes.shown.empty());
    }
}
