// About, Info, Create Directory, Save To and File Handling on the window
// models with no screen. Each modal dialog runs its real loop; the test
// acts inside it through steps posted to a helper window, and gives keys to
// the dialogs the way the display does (FrameworkPreTranslate).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/BrowserApp.h"
#include "platform/framework/CFile.h"
#include "platform/framework/CFileDialog.h"
#include "platform/framework/MessageLoop.h"
#include "platform/framework/NullDisplay.h"
#include "platform/winapi/DialogKeys.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "res/BrisolaResources.h"
#include "res/resource.h"
#include "sample/WaveSample.h"
#include "support/HeadlessProgram.h"
#include "support/RecordingMci.h"
#include "support/TestDisplay.h"
#include "ui/BrowserDlg.h"
#include "ui/InfoDlg.h"

namespace {

// Runs posted steps one by one, inside whatever loop is running then.
class Steps : public MessageTarget {
public:
    // Creates a bare "static" window model and makes this object its target, so that the WM_USER
    // messages Add posts to it arrive in WindowProc below.
    Steps()
    {
        m_hwnd = CreateWindowModel("static", "", 0, 0, nullptr, RECT{});
        m_hwnd->target = this;
    }
    ~Steps() override { DestroyWindow(m_hwnd); }
    // Each step posts exactly one WM_USER, so each message runs at most one step, in the order
    // added. The step runs inside whichever loop pumps the queue next, such as the modal loop of a
    // dialog that a key has just opened.
    void Add(std::function<void()> step)
    {
        m_steps.push_back(std::move(step));
        PostMessageA(m_hwnd, WM_USER, 0, 0);
    }
    // The step is moved off the queue before it runs, so a step that calls Add (as the nested one
    // in the playback test does) grows a queue that no longer holds it. Other messages, and a
    // WM_USER with nothing queued, do nothing.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_USER && !m_steps.empty()) {
            auto step = std::move(m_steps.front());
            m_steps.pop_front();
            step();
        }
        return 0;
    }

private:
    HWND m_hwnd;
    std::deque<std::function<void()>> m_steps;
};

// Every test starts with the scripted display installed and drive c mapped to the tree root. The
// tree holds sub, dst, a.wav and sub/DRUM.WAV, the working directory is sub, and the main dialog
// is open.
class AuxCommandsTest : public HeadlessProgram {
public:
    void SetUp() override
    {
        HeadlessProgram::SetUp();
        // Kept so that tests can script the display's choices and answers and read back the
        // requests and questions it recorded.
        display = UseDisplay(std::make_unique<ScriptedDisplay>());
        tree.MakeDir("sub");
        tree.MakeDir("dst");
        wav = CanonicalWav(44100, 16, 2, 300000);
        tree.WriteFile("a.wav", wav);
        tree.WriteFile("sub/DRUM.WAV", CanonicalWav(8000, 8, 1, 10));
        drives.Install({{'c', tree.Root()}});
        // The old directory is saved for TearDown. The move into sub means Info reads
        // sub/Info.tnv, and the Save To tests can check that a save leaves the current directory
        // there.
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(tree.Path("sub").c_str()), 0);
        OpenDialog();
    }
    // The base teardown runs first; the working directory goes back afterwards.
    void TearDown() override
    {
        HeadlessProgram::TearDown();
        ASSERT_EQ(chdir(oldCwd), 0);
    }

    // A key as the display gives it to the window it arrived at.
    BOOL Key(HWND window, UINT vk, UINT message = WM_KEYDOWN) { return Deliver(window, message, vk, window); }
    // The main dialog's letter key, as the main loop offers it.
    void MainKey(UINT vk) { Key(dlg->m_hWnd, vk); }
    // Single-clicks the first row whose shown text matches. A missing row is a non-fatal failure,
    // so the test goes on with no new selection.
    void Select(const std::string& shown)
    {
        const auto& items = Item(IDC_FILE_LIST)->list->items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].text == shown) {
                ListBoxClick(Item(IDC_FILE_LIST), static_cast<int>(i), false);
                return;
            }
        }
        ADD_FAILURE() << shown << " not listed";
    }
    static void SetText(HWND control, const char* text)
    {
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // The dialog of the modal loop running now, and its control.
    static HWND Modal() { return ModalDialog(); }
    static HWND ModalItem(int id) { return GetDlgItem(ModalDialog(), id); }

    // The bytes of a.wav, compared with every copy that Save To writes.
    std::vector<uint8_t> wav;
    char oldCwd[4096];
    ScriptedDisplay* display = nullptr;
    // Records the device commands, and can be told to fail one through its failures map.
    RecordingMci mci;
    RecordingMessageBoxes boxes;
    Steps steps;
};

}   // namespace

// Each dialog is opened twice, once by its letter and once by its button. In each case the step
// checks from inside the dialog's modal loop, then Escape ends that loop and lets the opening call
// return.
TEST_F(AuxCommandsTest, LettersAndButtonsOpenTheirDialogsOwnedByTheDisabledMainDialog)
{
    struct Row {
        UINT key;
        int button;
        int dialog;
        const char* caption;
    } rows[] = {
        {'A', IDC_ABOUT, IDD_ABOUTBOX, "About Tornevik's Brisola"},
        {'I', IDC_INFO, IDD_INFO, "Information"},
        {'C', IDC_CREATE_DIR, IDD_CREATE_DIR, "Create Directory"},
    };
    for (const Row& r : rows) {
        for (bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(r.caption) + (byKey ? " by key" : " by button"));
            std::vector<std::string> seen;
            // This step only runs once a loop pumps the posted message, and the first loop to do
            // so is the dialog's own. seen therefore records the caption of whatever dialog that
            // loop belongs to.
            steps.Add([&] {
                HWND m = Modal();
                ASSERT_NE(m, nullptr);
                seen.push_back(m->text);
                EXPECT_EQ(m->id, r.dialog);
                EXPECT_EQ(m->owner, dlg->m_hWnd);
                EXPECT_FALSE(IsWindowEnabled(dlg->m_hWnd));
                EXPECT_EQ(GetFocus(), FirstTabStop(m));
                EXPECT_TRUE(Key(m, VK_ESCAPE));
            });
            if (byKey)
                MainKey(r.key);
            else
                SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(r.button, BN_CLICKED), 0);
            // Exactly one caption shows that the step ran once, inside the right dialog, before
            // MainKey or SendMessageA returned.
            EXPECT_EQ(seen, std::vector<std::string>{r.caption});
            EXPECT_EQ(ModalDepth(), 0);
            EXPECT_TRUE(IsWindowEnabled(dlg->m_hWnd));
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Playback is started, then About is opened. Inside About, a main-dialog letter must go unhandled,
// while a posted end-of-playback notice must still be handled by About's loop.
TEST_F(AuxCommandsTest, WhileADialogIsOpenTheMainKeysDoNotActButTheEndOfPlaybackIsHandled)
{
    Select("a.wav");
    ASSERT_NE(dlg->m_pSample, nullptr);
    MainKey(VK_SPACE);   // a double click on a file: play
    ASSERT_TRUE(dlg->m_pSample->m_bPlaying);
    // Cleared so that only the commands sent after playback started are compared at the end.
    mci.sent.clear();
    int infosOpened = 0;
    steps.Add([&] {
        // A letter on the main window reaches nobody while the box is open.
        EXPECT_FALSE(Key(dlg->m_hWnd, 'I'));
        EXPECT_EQ(Modal()->id, IDD_ABOUTBOX);
        // Posted before the nested step is added, so About's loop handles the notice first and the
        // nested step then sees its effect.
        PostMessageA(dlg->m_hWnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
        steps.Add([&] {
            // Stays 0 unless Info opened as a result of the 'I' that was refused, which would show
            // that the key was only delayed.
            infosOpened += Modal()->id == IDD_INFO;
            EXPECT_FALSE(dlg->m_pSample->m_bPlaying);
            Key(Modal(), VK_RETURN);
        });
    });
    MainKey('A');
    EXPECT_EQ(infosOpened, 0);
    EXPECT_EQ(mci.Commands(), std::vector<std::string>{"stop sample"});
}

// The rows cover plain lines, a zero byte in the middle, a zero byte first, an empty file and no
// file. The explicit lengths keep the zero bytes inside the std::string.
TEST_F(AuxCommandsTest, InfoShowsTheFileOfTheCurrentDirectoryUpToTheFirstZeroByte)
{
    struct Row {
        const char* what;
        bool exists;
        std::string bytes;
        std::string shown;
    } rows[] = {
        {"lines", true, "Brisola\r\n=======\r\n\r\nText", "Brisola\r\n=======\r\n\r\nText"},
        {"zero byte", true, std::string("before\0after", 12), "before"},
        {"zero first", true, std::string("\0rest", 5), ""},
        {"empty", true, "", ""},
        {"missing", false, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Removed on every row so that the "missing" row really finds no file; removing an absent
        // file is not an error.
        std::filesystem::remove(tree.Path("sub/Info.tnv"));
        if (r.exists)
            tree.WriteFile("sub/Info.tnv", r.bytes);
        // The marker tells a dialog that never opened apart from one that shows empty text.
        std::string shown = "<not opened>";
        steps.Add([&] {
            shown = ModalItem(IDC_INFO_TEXT)->text;
            EXPECT_EQ(GetFocus(), ModalItem(IDOK));
            Key(Modal(), VK_RETURN);
        });
        MainKey('I');
        EXPECT_EQ(shown, r.shown);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Calls ReadInfoText directly. "c:\\info" reaches the file "info" that was just written at the
// tree root through the drive map.
TEST_F(AuxCommandsTest, ReadInfoTextStopsAtTheFirstZero)
{
    struct Row {
        std::string bytes;
        std::string text;
    } rows[] = {{"abc", "abc"}, {std::string("ab\0c", 4), "ab"}, {"", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        tree.WriteFile("info", r.bytes);
        CFile file;
        ASSERT_TRUE(file.Open("c:\\info", CFile::modeRead, nullptr));
        EXPECT_EQ(ReadInfoText(file), r.text.c_str());
    }
}

// The dialog starts with the folder of the shown spec, and OK creates the typed path as it stands.
TEST_F(AuxCommandsTest, CreateDirectoryStartsWithTheFolderAndMakesExactlyTheTypedName)
{
    std::string prefix;
    steps.Add([&] {
        prefix = ModalItem(IDC_SUBDIR_NAME)->text;
        SetText(ModalItem(IDC_SUBDIR_NAME), "c:\\new");
        Key(Modal(), VK_RETURN);   // no default button: Enter is OK
    });
    MainKey('C');
    // The shown spec is c:\*.wav at first, so the field starts with its folder, "c:\".
    EXPECT_EQ(prefix, "c:\\");
    EXPECT_TRUE(std::filesystem::is_directory(tree.Path("new")));
    EXPECT_TRUE(boxes.shown.empty());

    // Moved into sub, the prefix follows the shown spec.
    const auto& items = Item(IDC_FILE_LIST)->list->items;
    size_t sub = 0;
    // Finds the row for the sub folder; the ASSERT stops the test if it is missing.
    while (sub < items.size() && items.Text(sub) != "[sub]")
        ++sub;
    ASSERT_LT(sub, items.size());
    ListBoxClick(Item(IDC_FILE_LIST), static_cast<int>(sub), true);
    ASSERT_EQ(Item(IDC_PATH)->text, "c:\\sub\\*.wav");
    steps.Add([&] {
        prefix = ModalItem(IDC_SUBDIR_NAME)->text;
        Key(Modal(), VK_ESCAPE);
    });
    MainKey('C');
    EXPECT_EQ(prefix, "c:\\sub\\");
}

// The rows are an existing folder, a missing parent, an empty name and a path that climbs out of
// the drive. For each one, the second step runs in the same modal loop after OK has failed, so it
// sees the dialog still open.
TEST_F(AuxCommandsTest, ADirectoryThatCannotBeMadeKeepsTheDialogOpenWithTheText)
{
    struct Row {
        const char* typed;
    } rows[] = {{"c:\\sub"}, {"c:\\missing\\child"}, {""}, {"c:\\..\\escape"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // Cleared on every row so that each row must give exactly one box.
        boxes.shown.clear();
        std::string afterFailure;
        bool stillOpen = false;
        steps.Add([&] {
            SetText(ModalItem(IDC_SUBDIR_NAME), r.typed);
            SendMessageA(Modal(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        steps.Add([&] {
            stillOpen = Modal() && Modal()->id == IDD_CREATE_DIR;
            afterFailure = ModalItem(IDC_SUBDIR_NAME)->text;
            SendMessageA(Modal(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        MainKey('C');
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(afterFailure, r.typed);
        // One box per failed OK, with the typed text left in the field for another try.
        EXPECT_EQ(boxes.shown, std::vector<std::string>{"Can't create directory."});
    }
    EXPECT_FALSE(std::filesystem::exists(tree.Path("missing")));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("../escape")));
}

// how is captured by reference, which is only valid because the step runs during MainKey within
// the same iteration.
TEST_F(AuxCommandsTest, CancelEscAndTheCloseBoxCreateNothing)
{
    for (UINT how : {0u, 1u, 2u}) {
        steps.Add([&] {
            SetText(ModalItem(IDC_SUBDIR_NAME), "c:\\valid");
            if (how == 0)
                Key(Modal(), VK_ESCAPE);
            else if (how == 1)
                Key(Modal(), 'C', WM_SYSKEYDOWN);   // Alt+C: "&Cancel"
            else
                SendMessageA(Modal(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);   // the close box
        });
        MainKey('C');
        EXPECT_EQ(ModalDepth(), 0) << how;
    }
    // None of the three ways of leaving the dialog created the valid name that had been typed.
    EXPECT_FALSE(std::filesystem::exists(tree.Path("valid")));
    // Alt+O presses "&OK".
    steps.Add([&] {
        SetText(ModalItem(IDC_SUBDIR_NAME), "c:\\viaalt");
        Key(Modal(), 'O', WM_SYSKEYDOWN);
    });
    MainKey('C');
    EXPECT_TRUE(std::filesystem::is_directory(tree.Path("viaalt")));
}

// The request starts at the sample's name and is owned by the main dialog. A chosen name without
// an extension gets ".wav": "dst/copy" becomes dst/copy.wav.
TEST_F(AuxCommandsTest, SaveToCopiesTheSampleToTheChosenNameWithTheExtensionAdded)
{
    // With no sample selected, 'T' never reaches the chooser.
    MainKey('T');   // no sample: nothing at all
    EXPECT_TRUE(display->requests.empty());

    Select("a.wav");
    display->choices = {tree.Path("dst") + "/copy"};
    MainKey('T');
    ASSERT_EQ(display->requests.size(), 1u);
    const FileChooserRequest& r = display->requests[0];
    EXPECT_EQ(r.fileName, "a.wav");
    EXPECT_EQ(r.owner, dlg->m_hWnd);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].name, "Wave Files ");
    EXPECT_EQ(r.filters[0].pattern, " *.wav ");
    EXPECT_EQ(r.filters[1].name, " All  Files ");
    EXPECT_EQ(r.filters[1].pattern, " *.* ");
    EXPECT_EQ(tree.ReadFile("dst/copy.wav"), std::string(wav.begin(), wav.end()));

    // A drive path typed into the name field; then the same name again,
    // which asks first: No keeps the file, Yes replaces it.
    tree.WriteFile("dst/typed.wav", "old");
    // answers is empty, so the overwrite question gets the value of yes, here No. The file keeps
    // "old" and the question text is recorded.
    display->choices = {"c:\\dst\\typed", ""};
    display->yes = false;
    MainKey('T');
    EXPECT_EQ(display->questions,
              std::vector<std::string>{"c:\\dst\\typed.wav already exists.\nDo you want to replace it?"});
    EXPECT_EQ(tree.ReadFile("dst/typed.wav"), "old");
    display->choices = {"c:\\dst\\typed"};
    display->yes = true;
    MainKey('T');
    EXPECT_EQ(tree.ReadFile("dst/typed.wav"), std::string(wav.begin(), wav.end()));

    // Cancel copies nothing; the current directory stays for Info.
    display->choices = {""};
    // The button route is used here, where the earlier calls used the key.
    SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SAVE_TO, BN_CLICKED), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), tree.Path("sub"));
    EXPECT_TRUE(boxes.shown.empty());
}

// Started from a folder the user cannot write (the data folder of an
// installed program), the Save dialog is in the home folder, and a bare name
// goes there; a destination that cannot be written gives one box and no
// file; the next Save To starts where the last one wrote its file.
TEST_F(AuxCommandsTest, SaveToStartsAtHomeThenWhereTheLastSaveWentAndAFailureSaysSo)
{
    tree.MakeDir("home");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", tree.Path("home").c_str(), 1);
    // Clears any remembered save folder from earlier tests, so the first request starts at the
    // home folder. The call at the end clears it again for the tests that follow.
    FileDialogModel::ForgetSaves();
    Select("a.wav");
    const std::string bytes(wav.begin(), wav.end());

    // No sound output: the open the copy makes only to close is not the
    // user's, and its failure shows nothing (the commands stay the same).
    mci.failures["open waveaudio!c:\\a.wav alias sample"] = 1;
    mci.sent.clear();
    // A bare name with the request's folder set to home gives home/a.wav.
    display->choices = {"a"};
    MainKey('T');
    EXPECT_EQ(mci.Commands(), std::vector<std::string>{"open waveaudio!c:\\a.wav alias sample"});
    EXPECT_TRUE(boxes.shown.empty());
    mci.failures.clear();
    ASSERT_EQ(display->requests.size(), 1u);
    EXPECT_EQ(display->requests[0].directory, tree.Path("home"));
    EXPECT_EQ(tree.ReadFile("home/a.wav"), bytes);

    // The missing parent gives one box with the system's cause, and the save makes no folder.
    display->choices = {"c:\\nothere\\x.wav"};
    MainKey('T');
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"c:\\nothere\\x.wav: No such file or directory"});
    EXPECT_FALSE(std::filesystem::exists(tree.Path("nothere")));

    display->choices = {"c:\\dst\\b"};
    MainKey('T');
    EXPECT_EQ(tree.ReadFile("dst/b.wav"), bytes);
    display->choices = {""};
    MainKey('T');
    // Trace of the requests: [0] is home, [1] is home and fails, [2] is still home because the
    // failure moved nothing, and [3] is dst because b.wav was written there.
    ASSERT_EQ(display->requests.size(), 4u);
    EXPECT_EQ(display->requests[2].directory, tree.Path("home"));   // the failed save moved nothing
    EXPECT_EQ(display->requests[3].directory, tree.Path("dst"));
    EXPECT_EQ(boxes.shown.size(), 1u);
    // Info still reads from the current directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), tree.Path("sub"));
    FileDialogModel::ForgetSaves();
    setenv("HOME", oldHome.c_str(), 1);
}

// Stopping for the copy sends stop then close. The Play button keeps its pushed state even though
// the sample reports that it is no longer playing.
TEST_F(AuxCommandsTest, SaveToWhilePlayingStopsTheSoundAndKeepsTheButtonLooks)
{
    Select("a.wav");
    MainKey(VK_SPACE);
    ASSERT_EQ(Item(IDC_PLAY)->buttonState, 1);
    mci.sent.clear();
    display->choices = {tree.Path("dst") + "/copy.wav"};
    MainKey('T');
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"stop sample", "close sample"}));
    EXPECT_EQ(Item(IDC_PLAY)->buttonState, 1);
    EXPECT_FALSE(dlg->m_pSample->m_bPlaying);
}

// yes is true, so the overwrite question cannot be what stops the save. The read failure alone
// must leave the old copy.wav in place and give one box that starts with the sample's drive path.
TEST_F(AuxCommandsTest, ASaveThatFailsHalfWayIsShownOnceAndKeepsTheOldFile)
{
    Select("a.wav");
    tree.WriteFile("dst/copy.wav", "old");
    // The sample's file is swapped for one that fails to read at offset 0.
    std::filesystem::remove(tree.Path("a.wav"));
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("a.wav").c_str()), 0);
    display->choices = {tree.Path("dst") + "/copy.wav"};
    display->yes = true;
    MainKey('T');
    EXPECT_EQ(tree.ReadFile("dst/copy.wav"), "old");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("c:\\a.wav: ", 0), 0u) << boxes.shown[0];
    EXPECT_EQ(ModalDepth(), 0);
    EXPECT_TRUE(IsWindowEnabled(dlg->m_hWnd));
}

// A fake xdg-open in a PATH of its own writes its first argument to marker, and PATH is restored
// as soon as MainKey returns.
TEST_F(AuxCommandsTest, FileHandlingStartsTheFileManagerAndGoesOn)
{
    const char* oldPath = std::getenv("PATH");
    std::string saved = oldPath ? oldPath : "";
    tree.MakeDir("bin");
    tree.WriteFile("bin/xdg-open", "#!/bin/sh\necho \"$1\" > '" + tree.Path("marker") + "'\n");
    chmod(tree.Path("bin/xdg-open").c_str(), 0755);
    setenv("PATH", tree.Path("bin").c_str(), 1);
    MainKey('S');
    setenv("PATH", saved.c_str(), 1);
    // The started process runs on its own, so the marker is polled for up to 200 × 25 ms = 5 s.
    for (int i = 0; i < 200 && !std::filesystem::exists(tree.Path("marker")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(std::filesystem::exists(tree.Path("marker")));
    EXPECT_TRUE(boxes.shown.empty());
}
