// The Save dialog without a screen: the filter entries, the default
// extension, what becomes of a chosen or typed name, and the loop of
// CFileDialog::DoModal around a scripted chooser and question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/CFileDialog.h"
#include "platform/framework/Display.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/DriveMap.h"
#include "support/RecordingMci.h"
#include "support/TempTree.h"

namespace {

const char* const kFilter = "Wave Files | *.wav | All  Files | *.* ||";
using Outcome = FileDialogModel::Outcome;

// A display whose chooser and question answer from a script.
class ScriptedDisplay : public Display {
public:
    struct Choice {
        bool ok;
        std::string path;
    };
    bool ChooseSaveFile(const FileChooserRequest& request, std::string* chosen) override
    {
        requests.push_back(request);
        if (choices.empty())
            return false;
        Choice c = choices.front();
        choices.pop_front();
        *chosen = c.path;
        return c.ok;
    }
    bool AskYesNo(HWND, const CString&, const CString& text) override
    {
        questions.push_back(text.str());
        if (answers.empty())
            return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<Choice> choices;
    std::deque<bool> answers;
    std::vector<FileChooserRequest> requests;
    std::vector<std::string> questions;
};

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.MakeDir("c/samples");
        tree.WriteFile("c/samples/old.wav", "x");
        tree.MakeDir("outside\\name");
        DriveMap::Install({{'c', tree.Path("c")}});
        auto d = std::make_unique<ScriptedDisplay>();
        display = d.get();
        InstallDisplay(std::move(d));
    }
    void TearDown() override
    {
        InstallDisplay(CreateDisplay(true));
        DriveMap::Install(DriveMap::SystemTable());
    }

    FileDialogModel Model(DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) const
    {
        return FileDialogModel("wav", "DRUM.WAV", flags, kFilter);
    }

    TempTree tree;
    ScriptedDisplay* display = nullptr;
    RecordingMessageBoxes boxes;
};

} // namespace

TEST_F(FileDialogTest, TheFilterGivesItsPairsWithTheirBlanks)
{
    struct Row {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> pairs;
    } rows[] = {
        {kFilter, {{"Wave Files ", " *.wav "}, {" All  Files ", " *.* "}}},
        {"Text|*.txt||ignored|*.x||", {{"Text", "*.txt"}}},
        {"A|*.a|B", {{"A", "*.a"}}},
        {"", {}},
        {"||", {}},
        {nullptr, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.filter ? r.filter : "(null)");
        std::vector<std::pair<std::string, std::string>> got;
        for (const FileFilter& f : FileDialogModel::ParseFilter(r.filter))
            got.push_back({f.name, f.pattern});
        EXPECT_EQ(got, r.pairs);
    }
}

TEST_F(FileDialogTest, TheDefaultExtensionGoesOnlyOnANameWithoutOne)
{
    FileDialogModel m = Model();
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"c:\\samples\\copy", "c:\\samples\\copy.wav"},
        {"c:\\samples\\copy.wav", "c:\\samples\\copy.wav"},
        {"c:\\samples\\copy.WAV", "c:\\samples\\copy.WAV"},
        {"c:\\samples\\take.1", "c:\\samples\\take.1"},
        {"c:\\my.dir\\copy", "c:\\my.dir\\copy.wav"},
        {"c:\\x/copy", "c:\\x/copy.wav"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(m.WithDefaultExtension(r.in), r.out) << r.in;
    EXPECT_EQ(FileDialogModel("", "", 0, kFilter).WithDefaultExtension("c:\\a"), "c:\\a");
}

TEST_F(FileDialogTest, AChosenOrTypedNameBecomesADrivePath)
{
    const std::string dir = tree.Path("c/samples");
    FileDialogModel m = Model();
    struct Row {
        std::string chosen;
        Outcome outcome;
        std::string drivePath;
    } rows[] = {
        {dir + "/copy", Outcome::kAccept, "c:\\samples\\copy.wav"},
        {dir + "/Copy.Wav", Outcome::kAccept, "c:\\samples\\Copy.Wav"},
        {dir + "/old", Outcome::kAskOverwrite, "c:\\samples\\old.wav"},
        {dir + "/old.wav", Outcome::kAskOverwrite, "c:\\samples\\old.wav"},
        // Typed drive paths, after the folder the chooser was in.
        {dir + "/c:\\samples\\typed", Outcome::kAccept, "c:\\samples\\typed.wav"},
        {dir + "/C:/samples/fwd", Outcome::kAccept, "C:\\samples\\fwd.wav"},
        {tree.Path("outside\\name") + "/c:\\samples\\x", Outcome::kAccept, "c:\\samples\\x.wav"},
        // Names that cannot be drive paths, folders, drives that are not there.
        {tree.Path("outside\\name") + "/x", Outcome::kRefuse, ""},
        {"/somewhere/not/under/c", Outcome::kRefuse, ""},
        {dir, Outcome::kRefuse, ""},
        {dir + "/q:\\x", Outcome::kRefuse, ""},
        {dir + "/c:\\samples\\", Outcome::kRefuse, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chosen);
        FileDialogModel::Decision d = m.Examine(r.chosen);
        EXPECT_EQ(d.outcome, r.outcome);
        EXPECT_EQ(d.drivePath, r.drivePath);
        if (r.outcome == Outcome::kRefuse) {
            EXPECT_FALSE(d.message.empty());
        }
        if (r.outcome == Outcome::kAskOverwrite) {
            EXPECT_EQ(d.question, r.drivePath + " already exists.\nDo you want to replace it?");
        }
    }
    // Without OFN_OVERWRITEPROMPT an existing file is taken at once.
    EXPECT_EQ(Model(OFN_HIDEREADONLY).Examine(dir + "/old").outcome, Outcome::kAccept);
}

TEST_F(FileDialogTest, DoModalAsksTheChooserWithTheProposedNameAndFilters)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    display->choices = {{true, tree.Path("c/samples") + "/copy"}};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "c:\\samples\\copy.wav");
    EXPECT_EQ(dlg.GetPathName(), "c:\\samples\\copy.wav");
    ASSERT_EQ(display->requests.size(), 1u);
    const FileChooserRequest& r = display->requests[0];
    EXPECT_EQ(r.fileName, "DRUM.WAV");
    EXPECT_EQ(r.directory, cwd);   // no initial folder: the current one
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].name, "Wave Files ");
    EXPECT_EQ(r.filters[1].pattern, " *.* ");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, cwd);
}

TEST_F(FileDialogTest, DoModalAsksBeforeReplacingAndRefusesUnusableNames)
{
    const std::string dir = tree.Path("c/samples");
    display->choices = {
        {true, tree.Path("outside\\name") + "/x"},   // refused with a message, chooser again
        {true, dir + "/old"},                         // No: chooser again
        {true, dir + "/old"},                         // Yes
    };
    display->answers = {false, true};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "c:\\samples\\old.wav");
    EXPECT_EQ(display->requests.size(), 3u);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(display->questions,
              (std::vector<std::string>(2, "c:\\samples\\old.wav already exists.\nDo you want to replace it?")));
    // The chooser opens again where the user was, with the name given.
    EXPECT_EQ(display->requests[2].directory, dir);
    EXPECT_EQ(display->requests[2].fileName, "old");
}

TEST_F(FileDialogTest, CancelLeavesTheBufferWithTheProposedName)
{
    display->choices = {{false, ""}};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "DRUM.WAV");
    EXPECT_TRUE(display->questions.empty());
}
