// The Save dialog without a screen: the filter entries, the default
// extension, the listing and moving between folders, where it starts, what
// becomes of a typed name, and the loop of CFileDialog::DoModal around a
// scripted chooser and question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/CFile.h"
#include "platform/framework/CFileDialog.h"
#include "platform/framework/NullDisplay.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/DriveMap.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"
#include "support/TestDisplay.h"

namespace {

const char* const kFilter = "Wave Files | *.wav | All  Files | *.* ||";
using Outcome = FileDialogModel::Outcome;

// Fixture building a temporary tree with c/samples holding old.wav, a home folder, and a folder
// whose name contains a backslash outside c. It maps drive c onto the tree, points HOME at the
// home folder and installs a scripted display whose choices and answers drive the chooser and the
// overwrite question.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.MakeDir("c/samples");
        tree.WriteFile("c/samples/old.wav", "x");
        // On POSIX the backslash is an ordinary name character, so this is one folder named
        // "outside\name" beside c. No drive reaches it, so the refusal cases use it.
        tree.MakeDir("outside\\name");
        tree.MakeDir("c/home/ann");
        // Only c is mapped here; tests that need a d drive install both again.
        drives.Install({{'c', tree.Path("c")}});
        // getenv can return null, which is kept as an empty string so TearDown has something to
        // restore.
        const char* home = std::getenv("HOME");
        oldHome = home ? home : "";
        setenv("HOME", tree.Path("c/home/ann").c_str(), 1);
        // Clears the remembered last written save, so every test starts from the home folder;
        // TearDown clears it again so the next test does too.
        FileDialogModel::ForgetSaves();
        // Ownership of the display moves into the ScopedDisplay, and the raw pointer stays valid
        // while installed holds it; tests use it to script choices and answers and to read the
        // requests.
        auto d = std::make_unique<ScriptedDisplay>();
        display = d.get();
        installed.emplace(std::move(d));
    }
    void TearDown() override
    {
        FileDialogModel::ForgetSaves();
        setenv("HOME", oldHome.c_str(), 1);
    }

    // A model showing c:\samples.
    FileDialogModel Model(DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT) const
    {
        // The default extension is "wav" and the proposed name is DRUM.WAV, the same values the
        // CFileDialog tests pass.
        FileDialogModel m("wav", "DRUM.WAV", flags, kFilter);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(m.SetFolder(tree.Path("c/samples")));
        return m;
    }
    // Gives the listing's texts in the model's own order, so tests can look entries up by text and
    // turn them into indices.
    static std::vector<std::string> Shown(const FileDialogModel& m)
    {
        std::vector<std::string> v;
        for (const ListBoxItem& item : m.Entries())
            v.push_back(item.text);
        return v;
    }

    std::string oldHome;
    TempTree tree;
    ScopedDriveMap drives;
    // Optional so that SetUp can build it only after the display it takes exists.
    std::optional<ScopedDisplay> installed;
    ScriptedDisplay* display = nullptr;
    // Records the text, caption and type of every message box, so tests can count them.
    RecordingMessageBoxes boxes;
};

}   // namespace

// Entries run to the first empty name ("||"), so anything after it is ignored, and a trailing name
// with no pattern is dropped. The blanks around names and patterns are kept as written. An empty,
// all-separator or null filter gives no entries.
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
        // SCOPED_TRACE is not given a null pointer, so the null row is labelled by hand.
        SCOPED_TRACE(r.filter ? r.filter : "(null)");
        std::vector<std::pair<std::string, std::string>> got;
        for (const FileFilter& f : FileDialogModel::ParseFilter(r.filter))
            got.push_back({f.name, f.pattern});
        EXPECT_EQ(got, r.pairs);
    }
}

// The extension goes on only when the last path component has no dot. "copy.WAV" and "take.1"
// count as having one, the dot in "my.dir" does not, and "/" also ends a folder. An empty default
// extension adds nothing.
TEST_F(FileDialogTest, TheDefaultExtensionGoesOnlyOnANameWithoutOne)
{
    FileDialogModel m = Model();
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"c:\\samples\\copy", "c:\\samples\\copy.wav"},     {"c:\\samples\\copy.wav", "c:\\samples\\copy.wav"},
        {"c:\\samples\\copy.WAV", "c:\\samples\\copy.WAV"}, {"c:\\samples\\take.1", "c:\\samples\\take.1"},
        {"c:\\my.dir\\copy", "c:\\my.dir\\copy.wav"},       {"c:\\x/copy", "c:\\x/copy.wav"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(m.WithDefaultExtension(r.in), r.out) << r.in;
    EXPECT_EQ(FileDialogModel("", "", 0, kFilter).WithDefaultExtension("c:\\a"), "c:\\a");
}

// Examine turns typed text into an outcome and a drive path, relative to the folder shown
// (c:\samples). "old" becomes old.wav, which exists, so the user is asked. "\top" is rooted on the
// shown drive, and the typed drive letter keeps its case. "d:x" lands at the root of d. POSIX
// paths under a mapped root come back as drive paths. ".." is not folded away.
TEST_F(FileDialogTest, ATypedNameIsReadInTheFolderShown)
{
    const std::string dir = tree.Path("c/samples");
    tree.MakeDir("c/samples/sub");
    // A real folder literally named "d:" inside c:\samples, used at the end to check that a bare
    // name typed there is not read as a drive.
    tree.MakeDir("c/samples/d:");   // a folder, not a drive
    tree.MakeDir("d");
    // The mapping is installed again with both drives, because the fixture mapped only c.
    drives.Install({{'c', tree.Path("c")}, {'d', tree.Path("d")}});
    FileDialogModel m = Model();
    struct Row {
        std::string typed;
        Outcome outcome;
        std::string drivePath;
    } rows[] = {
        // Bare names, and names with folders, in the folder shown.
        {"copy", Outcome::kAccept, "c:\\samples\\copy.wav"},
        {"Copy.Wav", Outcome::kAccept, "c:\\samples\\Copy.Wav"},
        {"old", Outcome::kAskOverwrite, "c:\\samples\\old.wav"},
        {"old.wav", Outcome::kAskOverwrite, "c:\\samples\\old.wav"},
        {"sub\\x", Outcome::kAccept, "c:\\samples\\sub\\x.wav"},
        {"sub/x", Outcome::kAccept, "c:\\samples\\sub\\x.wav"},
        {"\\top", Outcome::kAccept, "c:\\top.wav"},
        // Drive paths, any case of the letter, either separator.
        {"c:\\samples\\typed", Outcome::kAccept, "c:\\samples\\typed.wav"},
        {"C:/samples/fwd", Outcome::kAccept, "C:\\samples\\fwd.wav"},
        {"d:\\x", Outcome::kAccept, "d:\\x.wav"},
        {"d:x", Outcome::kAccept, "d:\\x.wav"},
        {"c:\\nothere\\x.wav", Outcome::kAccept, "c:\\nothere\\x.wav"},   // the copy says what is wrong
        // POSIX paths.
        {dir + "/copy", Outcome::kAccept, "c:\\samples\\copy.wav"},
        {tree.Path("d") + "/y", Outcome::kAccept, "d:\\y.wav"},
        // Folders open.
        {"sub", Outcome::kOpenFolder, "c:\\samples\\sub"},
        {"..", Outcome::kOpenFolder, "c:\\samples\\.."},
        {"d:", Outcome::kOpenFolder, "d:\\"},
        {"c:\\samples\\", Outcome::kOpenFolder, "c:\\samples\\"},
        {dir, Outcome::kOpenFolder, "c:\\samples"},
        {"d:", Outcome::kOpenFolder, "d:\\"},
        // Names that cannot be used.
        {"", Outcome::kNothing, ""},
        {"q:\\x", Outcome::kRefuse, ""},
        {"c:\\nothere\\", Outcome::kRefuse, ""},
        {"ends in colon:", Outcome::kRefuse, ""},
        {"/somewhere/not/under/c", Outcome::kRefuse, ""},
        {tree.Path("outside\\name") + "/x", Outcome::kRefuse, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        FileDialogModel::Decision d = m.Examine(r.typed);
        EXPECT_EQ(d.outcome, r.outcome);
        EXPECT_EQ(d.drivePath, r.drivePath);
        // Every refused name must carry a message for the user.
        if (r.outcome == Outcome::kRefuse) {
            EXPECT_FALSE(d.message.empty());
        }
        if (r.outcome == Outcome::kAskOverwrite) {
            // The question names the full drive path, extension included.
            EXPECT_EQ(d.question, r.drivePath + " already exists.\nDo you want to replace it?");
        }
    }
    // Without OFN_OVERWRITEPROMPT an existing file is taken at once.
    EXPECT_EQ(Model(OFN_HIDEREADONLY).Examine("old").outcome, Outcome::kAccept);

    // In a folder named like a drive, a bare name stays in that folder.
    ASSERT_TRUE(m.SetFolder(tree.Path("c/samples/d:")));
    // The shown text ends with a backslash, and the "d:" part stays a folder name.
    EXPECT_EQ(m.FolderText(), "c:\\samples\\d:\\");
    FileDialogModel::Decision d = m.Examine("copy");
    EXPECT_EQ(d.outcome, Outcome::kAccept);
    EXPECT_EQ(d.drivePath, "c:\\samples\\d:\\copy.wav");
    // Mapping the accepted drive path back must reach the file inside the "d:" folder of the tree.
    EXPECT_EQ(*DriveMap::Current().ToPosix(d.drivePath), tree.Path("c/samples/d:/copy.wav"));
}

// Besides the matching files, the listing holds a bracketed entry for each mapped drive, for the
// parent and for each subfolder. *.wav matches DRUM.WAV regardless of case and leaves out
// notes.txt. The order must equal a sort by ListBoxItems::Less.
TEST_F(FileDialogTest, ItListsAsTheProgramsListAndMovesBetweenFolders)
{
    tree.MakeDir("c/samples/sub");
    tree.WriteFile("c/samples/DRUM.WAV", "x");
    tree.WriteFile("c/samples/notes.txt", "x");
    tree.MakeDir("d");
    drives.Install({{'c', tree.Path("c")}, {'d', tree.Path("d")}});
    FileDialogModel m = Model();
    EXPECT_EQ(m.FolderText(), "c:\\samples\\");
    const std::vector<std::string> wav = Shown(m);
    EXPECT_EQ(std::set<std::string>(wav.begin(), wav.end()),
              (std::set<std::string>{"[-c-]", "[-d-]", "[..]", "[sub]", "DRUM.WAV", "old.wav"}));
    // The same order as the program's own list.
    std::vector<std::string> sorted = wav;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return ListBoxItems::Less(a, b); });
    EXPECT_EQ(wav, sorted);
    // "All Files" lists the text file too.
    m.SetFilter(1);
    EXPECT_NE(std::find(Shown(m).begin(), Shown(m).end(), "notes.txt"), Shown(m).end());
    // The wav filter is restored, so the listing used by the activations below is the one checked
    // above.
    m.SetFilter(0);

    // The index is looked up again on each call, because every folder change rebuilds the listing.
    auto activate = [&](const std::string& shown) {
        const std::vector<std::string> v = Shown(m);
        auto it = std::find(v.begin(), v.end(), shown);
        EXPECT_NE(it, v.end()) << shown;
        return m.Activate(static_cast<size_t>(it - v.begin()));
    };
    EXPECT_EQ(activate("[sub]").outcome, Outcome::kOpenFolder);
    EXPECT_EQ(m.FolderText(), "c:\\samples\\sub\\");
    EXPECT_EQ(activate("[..]").outcome, Outcome::kOpenFolder);
    EXPECT_EQ(m.Folder(), tree.Path("c/samples"));
    FileDialogModel::Decision file = activate("old.wav");
    EXPECT_EQ(file.outcome, Outcome::kAccept);
    // Activating a file gives only its listed name, not a full drive path.
    EXPECT_EQ(file.drivePath, "old.wav");
    // A drive entry opens the root of that drive.
    EXPECT_EQ(activate("[-d-]").outcome, Outcome::kOpenFolder);
    EXPECT_EQ(m.FolderText(), "d:\\");
    // Enter takes a typed folder path in the same way the listing does.
    EXPECT_EQ(m.Enter("c:\\samples").outcome, Outcome::kOpenFolder);
    EXPECT_EQ(m.FolderText(), "c:\\samples\\");
    // A folder that cannot be shown is not entered.
    EXPECT_FALSE(m.SetFolder(tree.Path("outside\\name")));
    // Neither a folder no drive reaches nor a plain file can be entered, and after both failures
    // the previous folder is still shown.
    EXPECT_FALSE(m.SetFolder(tree.Path("c/samples/old.wav")));
    EXPECT_EQ(m.Folder(), tree.Path("c/samples"));
}

// The start is home until a save is both chosen and written. Only a written path equal to the
// chosen one moves the start to its folder. If that folder has since been removed the start falls
// back to home, and with HOME missing it falls back to the root of c or at least somewhere a drive
// maps.
TEST_F(FileDialogTest, ItStartsAtHomeThenWhereTheLastSaveWasWritten)
{
    EXPECT_EQ(FileDialogModel("wav", "", 0, kFilter).Folder(), tree.Path("c/home/ann"));
    // A name given out but never written does not move the start.
    FileDialogModel::NoteChosen(tree.Path("c/samples/a.wav"));
    EXPECT_EQ(FileDialogModel::StartFolder(), tree.Path("c/home/ann"));
    FileDialogModel::NoteWritten(tree.Path("c/samples/other.wav"));
    EXPECT_EQ(FileDialogModel::StartFolder(), tree.Path("c/home/ann"));
    FileDialogModel::NoteWritten(tree.Path("c/samples/a.wav"));
    EXPECT_EQ(FileDialogModel::StartFolder(), tree.Path("c/samples"));
    // A folder gone since falls back to home; no usable home, to c:\.
    std::filesystem::remove_all(tree.Path("c/samples"));
    EXPECT_EQ(FileDialogModel::StartFolder(), tree.Path("c/home/ann"));
    setenv("HOME", "/nonexistent", 1);
    const std::string start = FileDialogModel::StartFolder();
    // Either answer is accepted, because all the test requires of the last fallback is a path some
    // drive reaches.
    EXPECT_TRUE(start == tree.Path("c/") || DriveMap::Current().ToDrivePath(start).has_value()) << start;
}

// The first dialog opens at home. Writing the chosen file through CFile counts as the save being
// written, so the second dialog, cancelled by an empty choice, still asks the chooser to open in
// c/out.
TEST_F(FileDialogTest, ASaveWrittenThroughCFileMovesTheNextStartThere)
{
    tree.MakeDir("c/out");
    display->choices = {"c:\\out\\copy"};
    CFileDialog first(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(display->requests[0].directory, tree.Path("c/home/ann"));
    CFile file;
    ASSERT_TRUE(file.Open(first.GetPathName(), CFile::modeCreate | CFile::modeWrite));
    file.Write("x", 1);
    file.Close();
    display->choices = {""};
    CFileDialog second(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    ASSERT_EQ(display->requests.size(), 2u);
    EXPECT_EQ(display->requests[1].directory, tree.Path("c/out"));
}

// A POSIX path chosen in the chooser comes back in the buffer as a drive path with ".wav" added.
// The request carries the proposed name and the two parsed filters with their blanks, and the
// working directory is the same afterwards.
TEST_F(FileDialogTest, DoModalAsksTheChooserWithTheProposedNameAndFilters)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    display->choices = {tree.Path("c/samples") + "/copy"};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "c:\\samples\\copy.wav");
    EXPECT_EQ(dlg.GetPathName(), "c:\\samples\\copy.wav");
    ASSERT_EQ(display->requests.size(), 1u);
    const FileChooserRequest& r = display->requests[0];
    EXPECT_EQ(r.fileName, "DRUM.WAV");
    EXPECT_EQ(r.directory, tree.Path("c/home/ann"));   // no initial folder: home, not the current one
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].name, "Wave Files ");
    EXPECT_EQ(r.filters[1].pattern, " *.* ");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, cwd);
}

// The refused name brings one message box and then the chooser again. "old" is asked about twice:
// No reopens the chooser and Yes accepts, so the chooser is asked three times in all.
TEST_F(FileDialogTest, DoModalAsksBeforeReplacingAndRefusesUnusableNames)
{
    const std::string dir = tree.Path("c/samples");
    display->choices = {
        tree.Path("outside\\name") + "/x",   // refused with a message, chooser again
        dir + "/old",                        // No: chooser again
        dir + "/old",                        // Yes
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
    EXPECT_EQ(display->requests[2].directory, tree.Path("c/home/ann"));
    // The name passed back to the chooser is the raw text that was chosen, not its drive form.
    EXPECT_EQ(display->requests[2].fileName, dir + "/old");
}

// An empty choice is a cancel: DoModal gives IDCANCEL, the file buffer still holds the proposed
// name and no overwrite question is asked.
TEST_F(FileDialogTest, CancelLeavesTheBufferWithTheProposedName)
{
    display->choices = {""};
    CFileDialog dlg(FALSE, "wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(dlg.m_ofn.lpstrFile, "DRUM.WAV");
    EXPECT_TRUE(display->questions.empty());
}
