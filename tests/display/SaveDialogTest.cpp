// The Save dialog and the Yes/No question as real modal windows: typed
// names, folders opened by name, Esc, the question's keys; the owner is
// disabled meanwhile and posted messages are still handled.
#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/DisplayFixture.h"
#include "display/XInput.h"
#include "platform/framework/CFileDialog.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

constexpr UINT kTestNotice = WM_USER + 9;
const char* const kSaveTitle = "Save As Test";

// Waits for the window titled title, then sends each group of keys in
// turn, a little apart so that each is handled before the next.
struct Script {
    HWND owner = nullptr;
    std::string title;
    std::vector<std::string> xdo;
    size_t next = 0;
    unsigned long window = 0;
    bool ownerDisabled = false;
    // Run once, after the first group of keys, with the window drawn.
    std::function<void()> check;
};

void RunScript(void* data)
{
    auto* s = static_cast<Script*>(data);
    if (!s->window) {
        s->window = FindWindowByTitle(s->title);
        if (!s->window) {
            Fl::repeat_timeout(0.05, RunScript, data);
            return;
        }
        s->ownerDisabled = !s->owner->enabled;
        PostMessageA(s->owner, kTestNotice, 0, 0);
        Xdo("windowfocus --sync " + std::to_string(s->window));
    }
    if (s->next == 1 && s->check) {
        s->check();
        s->check = nullptr;
    }
    if (s->next < s->xdo.size()) {
        Xdo(s->xdo[s->next++]);
        Fl::repeat_timeout(0.3, RunScript, data);
    }
}

class SaveDialogTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        tree.MakeDir("inner");
        tree.WriteFile("a.wav", "x");
        drives.Install({{'c', tree.Root()}});
        BuildSample();
        ShowDialog();
    }
    void TearDown() override
    {
        Fl::remove_timeout(RunScript, &script);
        DisplayTest::TearDown();
    }

    bool Choose(std::vector<std::string> keys, std::string* chosen, std::function<void()> check = nullptr)
    {
        script = Script{};
        script.check = std::move(check);
        script.owner = dialog;
        script.title = kSaveTitle;
        script.xdo = std::move(keys);
        FileChooserRequest r;
        r.owner = dialog;
        r.title = kSaveTitle;
        r.filters = {{"Wave Files ", " *.wav "}, {" All  Files ", " *.* "}};
        r.fileName = "DRUM.WAV";
        r.directory = tree.Root();
        model = std::make_unique<FileDialogModel>("wav", "DRUM.WAV", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                                  "Wave Files | *.wav | All  Files | *.* ||");
        EXPECT_TRUE(model->SetFolder(tree.Root()));
        r.model = model.get();
        wnd.received.clear();
        Fl::add_timeout(0.05, RunScript, &script);
        return display->ChooseSaveFile(r, chosen);
    }

    TempTree tree;
    ScopedDriveMap drives;
    Script script;
    std::unique_ptr<FileDialogModel> model;
};

}   // namespace

TEST_F(SaveDialogTest, ATypedNameIsTakenInTheFolderShownAndAFolderNameOpensIt)
{
    std::string chosen;
    ASSERT_TRUE(Choose({"type --delay 30 inner", "key Return", "type --delay 30 copy", "key Return"}, &chosen));
    EXPECT_EQ(chosen, "copy");
    EXPECT_EQ(model->FolderText(), "c:\\inner\\");
    EXPECT_EQ(model->Examine(chosen).drivePath, "c:\\inner\\copy.wav");
    EXPECT_TRUE(script.ownerDisabled);
    EXPECT_TRUE(dialog->enabled);
    EXPECT_NE(std::find(wnd.received.begin(), wnd.received.end(), kTestNotice), wnd.received.end());
    EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle(kSaveTitle) == 0; }));
}

TEST_F(SaveDialogTest, ADrivePathTypedOverTheProposedNameIsHandedOnAsTyped)
{
    std::string chosen;
    ASSERT_TRUE(Choose({"type --delay 30 'c:\\inner\\x'", "key Return"}, &chosen));
    EXPECT_EQ(chosen, "c:\\inner\\x");
    EXPECT_EQ(model->Examine(chosen).drivePath, "c:\\inner\\x.wav");
}

// Shift+Tab from the name into the list, where nothing is selected: the
// first Down selects the first line ([-c-]), whose Enter opens c:\ (FLTK's
// browser selected the line after it, [inner]).
TEST_F(SaveDialogTest, TheFirstDownInTheListSelectsItsFirstLine)
{
    std::string chosen;
    EXPECT_FALSE(Choose({"key shift+Tab", "key Down", "key Return", "key Escape"}, &chosen));
    EXPECT_EQ(model->FolderText(), "c:\\");
}

TEST_F(SaveDialogTest, EscapeCancels)
{
    std::string chosen = "unchanged";
    EXPECT_FALSE(Choose({"key Escape"}, &chosen));
    EXPECT_EQ(chosen, "unchanged");
    EXPECT_TRUE(dialog->enabled);
}

// "Save in:" and "File name:" stand left of their fields, not drawn over
// the field's text (FLTK 1.4 drew a label from the point the field's text
// was drawn at).
TEST_F(SaveDialogTest, EachFieldsLabelStandsLeftOfTheField)
{
    std::vector<std::string> labels, bare;
    auto check = [&] {
        Fl_Window* win = nullptr;
        for (Fl_Window* w = Fl::first_window(); w && !win; w = Fl::next_window(w))
            if (w->label() && std::string(w->label()) == kSaveTitle)
                win = w;
        ASSERT_NE(win, nullptr);
        for (int i = 0; i < win->children(); ++i) {
            const Fl_Widget* field = win->child(i);
            if (!field->label() || !dynamic_cast<const Fl_Input_*>(field))
                continue;
            labels.push_back(field->label());
            if (!HasInk(ScreenArea(win->x(), win->y() + field->y(), field->x(), field->h())))
                bare.push_back(field->label());
        }
    };
    std::string chosen;
    EXPECT_FALSE(Choose({"sleep 0.2", "key Escape"}, &chosen, check));
    EXPECT_EQ(labels.size(), 2u);
    EXPECT_TRUE(bare.empty()) << "no label left of " << ::testing::PrintToString(bare);
}

TEST_F(SaveDialogTest, TheQuestionAnswersYesForYAndEnterAndNoForNAndEscape)
{
    struct Row {
        const char* key;
        bool yes;
    } rows[] = {{"y", true}, {"Return", true}, {"n", false}, {"Escape", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        script = Script{};
        script.owner = dialog;
        script.title = "Question Test";
        script.xdo = {std::string("key ") + r.key};
        Fl::add_timeout(0.05, RunScript, &script);
        EXPECT_EQ(display->AskYesNo(dialog, "Question Test", "c:\\a.wav already exists.\nDo you want to replace it?"),
                  r.yes);
        EXPECT_TRUE(script.ownerDisabled);
        EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle("Question Test") == 0; }));
    }
}
