// The main dialog on the window models with no screen: the same handlers,
// messages and key filter as on a display, driven by synthesized messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/BrowserApp.h"
#include "platform/framework/MessageLoop.h"
#include "platform/framework/NullDisplay.h"
#include "platform/framework/DataExchange.h"
#include "platform/winapi/Bitmap.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/DropFiles.h"
#include "platform/winapi/PostedQueue.h"
#include "platform/winapi/Resources.h"
#include "res/BrisolaResources.h"
#include "res/resource.h"
#include "sample/WaveSample.h"
#include "support/HeadlessProgram.h"
#include "support/RecordingMci.h"
#include "support/TestDisplay.h"
#include "ui/BrowserDlg.h"

namespace {

// Command strings that the recording device's log is compared against: "from 0" restarts from the
// beginning, while the plain "play" resumes where a pause left off.
const std::string kPlayFromStart = "play sample from 0 notify";
const std::string kPlay = "play sample notify";
const std::string kStop = "stop sample";
const std::string kClose = "close sample";

// Counters that persist across tests, so SetUp zeroes them before each dialog opens. g_saves
// counts read-back exchanges and g_deleted counts CountingDlg destructions.
int g_saves = 0;
int g_deleted = 0;

// Counts the exchanges that read the controls back, and its own deletion.
class CountingDlg : public CBrowserDlg {
public:
    CountingDlg() : CBrowserDlg(nullptr) {}
    ~CountingDlg() override { ++g_deleted; }
    // Only the save direction (controls read back into members) is counted, not the load that
    // fills them. The base exchange still runs, so the dialog behaves as usual.
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (pDX->m_bSaveAndValidate)
            ++g_saves;
        CBrowserDlg::DoDataExchange(pDX);
    }
};

class BrowserDlgTest : public HeadlessProgram {
public:
    // The order matters: the display must exist before any window, and the files and drives must
    // exist before OpenDialog, because the dialog lists c: as soon as it opens.
    void SetUp() override
    {
        HeadlessProgram::SetUp();
        // A modal dialog that a key opens is cancelled as soon as its loop
        // runs, so that the key filter's tests can press every letter.
        UseDisplay(std::make_unique<ScriptedDisplay>())->cancelDialogsBut = IDD_MAIN;
        tree.MakeDir("sub/inner");
        tree.MakeDir("my.dir");
        tree.MakeDir("...");   // hidden: never listed
        tree.MakeDir("x..");
        tree.WriteFile("a.wav", CanonicalWav(44100, 16, 2, 1000));
        // 96000 needs more than 16 bits, so this file shows whether the whole rate field is read.
        tree.WriteFile("b.wav", CanonicalWav(96000, 24, 2, 60));
        tree.WriteFile("sub/s.wav", CanonicalWav(8000, 8, 1, 10));
        other.WriteFile("d.wav", CanonicalWav(22050, 16, 1, 10));
        // Drive letters map onto the two temporary trees; they appear in the list as "[-c-]" and
        // "[-d-]".
        drives.Install({{'c', tree.Root()}, {'d', other.Root()}});
        g_saves = 0;
        g_deleted = 0;
        // The dialog is passed to the fixture. Tests in which the dialog deletes itself set dlg to
        // nullptr afterwards.
        OpenDialog(new CountingDlg());
    }

    std::string Text(int id) const { return Item(id)->text; }
    // The list box's items in display order; directories and drives are shown in brackets.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> v;
        for (const auto& it : Item(IDC_FILE_LIST)->list->items)
            v.push_back(it.text);
        return v;
    }
    // A missing entry is a non-fatal failure, and -1 is returned so the test can go on.
    int IndexOf(const std::string& shown) const
    {
        auto e = Entries();
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i] == shown)
                return static_cast<int>(i);
        ADD_FAILURE() << shown << " not listed";
        return -1;
    }
    // Stop, Play, Continue as "SPC" with a capital for a pushed button.
    std::string Looks() const
    {
        std::string s;
        s += Item(IDC_STOP)->buttonState ? 'S' : 's';
        s += Item(IDC_PLAY)->buttonState ? 'P' : 'p';
        s += Item(IDC_CONTINUE)->buttonState ? 'C' : 'c';
        return s;
    }
    // As the display offers it: the main loop's pre-translation, and no
    // dialog keys (Tab, Enter, Esc) for the main dialog.
    BOOL Send(UINT message, HWND hwnd, WPARAM wParam) { return Deliver(hwnd, message, wParam); }
    // Keys go to the list box. The BOOL is TRUE when the main loop's pre-translation consumed the
    // key.
    BOOL Key(UINT vk) { return Send(WM_KEYDOWN, Item(IDC_FILE_LIST), vk); }
    BOOL KeyUp(UINT vk) { return Send(WM_KEYUP, Item(IDC_FILE_LIST), vk); }
    // Arrow keys move on key-down but select only on key-up, so a full press is needed to probe a
    // file.
    void Press(UINT vk)
    {
        Key(vk);
        KeyUp(vk);
    }
    // The message is sent to the control itself with wParam 0. The result tells whether the key
    // filter consumed the click.
    BOOL Mouse(int id, bool dbl = false) { return Send(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, Item(id), 0); }
    // Click selects an entry, and DoubleClick activates it; both find the entry by its shown text.
    void Click(const std::string& shown) { ListBoxClick(Item(IDC_FILE_LIST), IndexOf(shown), false); }
    void DoubleClick(const std::string& shown) { ListBoxClick(Item(IDC_FILE_LIST), IndexOf(shown), true); }
    // Stands in for the device's end-of-playback notice (success, device id 1). Draining the
    // posted queue runs the handler before the test looks.
    void Notify()
    {
        PostMessageA(dlg->m_hWnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
        AfxDrainPostedMessages(true);
    }

    // "other" is mapped as d:. "mci" logs every command and can refuse chosen ones. "boxes"
    // records each message box's text, caption and type.
    TempTree other;
    RecordingMci mci;
    RecordingMessageBoxes boxes;
};

}   // namespace

TEST_F(BrowserDlgTest, StartsAtTheRootWithEmptyValuesAndTheExitButtonFocused)
{
    EXPECT_EQ(dlg->m_hWnd->text, "Tornevik's Brisola");
    EXPECT_EQ(Text(IDC_PATH), "c:\\*.wav");
    for (int id : {IDC_SAMPLE_NAME, IDC_RESOLUTION, IDC_FREQUENCY, IDC_LENGTH})
        EXPECT_EQ(Text(id), "") << id;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"[-c-]", "[-d-]", "[my.dir]", "[sub]", "[x..]", "a.wav", "b.wav"}));
    EXPECT_EQ(SendMessageA(Item(IDC_FILE_LIST), LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(GetFocus(), Item(IDOK));
    EXPECT_EQ(Looks(), "spc");
    EXPECT_TRUE(mci.sent.empty());
    // Equal to the template's item count, which the next test asserts.
    EXPECT_EQ(dlg->m_hWnd->children.size(), 23u);
}

TEST_F(BrowserDlgTest, EveryControlStandsAtItsTemplateRectangle)
{
    const DialogTemplate* t = FindDialogTemplate(IDD_MAIN);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(static_cast<int>(dlg->m_hWnd->children.size()), t->itemCount);
    // 474 / 316 = 1.5 pixels per dialog unit across; 284 / 175 is about 1.62 down.
    EXPECT_EQ(dlg->m_hWnd->rect.right - dlg->m_hWnd->rect.left, 474);   // 316 dialog units
    EXPECT_EQ(dlg->m_hWnd->rect.bottom - dlg->m_hWnd->rect.top, 284);   // 175 dialog units
    for (int i = 0; i < t->itemCount; ++i) {
        const DialogItemTemplate& it = t->items[i];
        HWND c = dlg->m_hWnd->children[static_cast<size_t>(i)];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " id " + std::to_string(it.id));
        EXPECT_EQ(c->id, it.id);
        EXPECT_EQ(c->className, it.className);
        EXPECT_EQ(c->style, it.style);
        EXPECT_EQ(c->rect.left, DialogXToPixels(it.x));
        EXPECT_EQ(c->rect.top, DialogYToPixels(it.y));
        // Owner-drawn buttons are the bitmap buttons, so their width and height are not checked
        // against the template.
        const bool bitmap = (it.style & BS_TYPEMASK) == BS_OWNERDRAW && c->className == "button";
        if (!bitmap) {   // bitmap buttons take their image's size
            EXPECT_EQ(c->rect.right - c->rect.left, DialogXToPixels(it.cx));
            EXPECT_EQ(c->rect.bottom - c->rect.top, DialogYToPixels(it.cy));
        }
        // These controls get their text from the data exchange, not from the template caption.
        const bool exchanged = it.id == IDC_PATH || it.id == IDC_SAMPLE_NAME || it.id == IDC_RESOLUTION ||
                               it.id == IDC_FREQUENCY || it.id == IDC_LENGTH;
        if (!exchanged) {
            EXPECT_EQ(c->text, it.caption ? it.caption : "");
        }
    }
}

TEST_F(BrowserDlgTest, TheBaseUnitChoosesTheBitmapSet)
{
    struct Case {
        double dpi;
        int transportW, transportH, logoW, logoH;
    } cases[] = {{96, 31, 23, 126, 81}, {120, 40, 30, 157, 95}, {72, 40, 30, 157, 95}};
    for (const Case& c : cases) {
        SetScreenDpi(c.dpi);
        auto* d = new CBrowserDlg(nullptr);
        for (int id : {IDC_STOP, IDC_PLAY, IDC_CONTINUE}) {
            RECT r = GetDlgItem(d->m_hWnd, id)->rect;
            EXPECT_EQ(r.right - r.left, c.transportW) << c.dpi;
            EXPECT_EQ(r.bottom - r.top, c.transportH) << c.dpi;
        }
        RECT logo = GetDlgItem(d->m_hWnd, IDC_LOGO)->rect;
        EXPECT_EQ(logo.right - logo.left, c.logoW) << c.dpi;
        EXPECT_EQ(logo.bottom - logo.top, c.logoH) << c.dpi;
        // Each dialog is destroyed before the next dpi is set, so every case is laid out afresh.
        d->DestroyWindow();
    }
    // Puts back the default dpi for the tests that follow.
    SetScreenDpi(96);
}

// On any screen each bitmap keeps its size against the dialog within 10 %
// of what it has at 96 dpi: above 120 dpi the large set is enlarged by
// whole pixels, and the buttons take the enlarged size.
TEST_F(BrowserDlgTest, TheBitmapsKeepTheirSizeAgainstTheDialogOnAnyScreen)
{
    // For each of the four bitmap controls, this returns width / dialog width and height / dialog
    // height: eight ratios in all. It also checks that each control matches its up image, with -1
    // standing for no image so that a missing image fails.
    auto proportions = [](double dpi) {
        SetScreenDpi(dpi);
        auto* d = new CBrowserDlg(nullptr);
        const double dialogW = DialogXToPixels(316), dialogH = DialogYToPixels(175);
        std::vector<double> out;
        for (int id : {IDC_STOP, IDC_PLAY, IDC_CONTINUE, IDC_LOGO}) {
            HWND button = GetDlgItem(d->m_hWnd, id);
            const RECT r = button->rect;
            EXPECT_EQ(r.right - r.left, button->imageUp ? button->imageUp->width : -1) << dpi << " dpi, " << id;
            EXPECT_EQ(r.bottom - r.top, button->imageUp ? button->imageUp->height : -1) << dpi << " dpi, " << id;
            out.push_back((r.right - r.left) / dialogW);
            out.push_back((r.bottom - r.top) / dialogH);
        }
        d->DestroyWindow();
        return out;
    };
    const std::vector<double> at96 = proportions(96);
    // Each ratio is compared with its 96 dpi value. For example, 31 / 474 for Stop's width must
    // stay within 10 %.
    for (double dpi : {120, 144, 192, 240}) {
        const std::vector<double> here = proportions(dpi);
        // i / 2 picks the control and i % 2 picks width or height, matching the order in which the
        // ratios were pushed.
        for (size_t i = 0; i < here.size(); ++i)
            EXPECT_NEAR(here[i] / at96[i], 1.0, 0.10)
                << dpi << " dpi, button " << i / 2 << (i % 2 ? " height" : " width");
    }
    SetScreenDpi(96);
}

TEST_F(BrowserDlgTest, SelectingAFileShowsItsValues)
{
    Click("b.wav");
    EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");
    // A sample is probed on selection, and the text fields show its header values.
    EXPECT_EQ(Text(IDC_FREQUENCY), "96000 Hz");   // all 32 bits of the rate
    EXPECT_EQ(Text(IDC_RESOLUTION), "24 Bit");
    EXPECT_EQ(Text(IDC_LENGTH), "104");
    ASSERT_NE(dlg->m_pSample, nullptr);
    EXPECT_EQ(dlg->m_pSample->m_strPath, "c:\\b.wav");
    EXPECT_TRUE(mci.sent.empty());   // probing never opens the device

    Click("[sub]");   // a directory drops the sample but leaves its values on show
    EXPECT_EQ(dlg->m_pSample, nullptr);
    EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");
    // Dropping a probed sample that never played still sends an open, then a close.
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"open waveaudio!c:\\b.wav alias sample", kClose}));
}

TEST_F(BrowserDlgTest, ActivationWalksTheTree)
{
    struct Step {
        const char* activate;
        const char* spec;
        const char* firstFile;   // nullptr: none listed
    } steps[] = {
        {"[sub]", "c:\\sub\\*.wav", "s.wav"},
        {"[inner]", "c:\\sub\\inner\\*.wav", nullptr},
        {"[..]", "c:\\sub\\*.wav", "s.wav"},
        {"[..]", "c:\\*.wav", "a.wav"},
        {"[my.dir]", "c:\\my.dir\\*.wav", nullptr},
        {"[-d-]", "d:\\*.wav", "d.wav"},
        {"[-c-]", "c:\\*.wav", "a.wav"},
        {"[x..]", "c:\\x..\\*.wav", nullptr},
    };
    // A file is selected first, so each activation can be seen to clear the values and the
    // selection.
    Click("a.wav");
    for (const Step& s : steps) {
        // The steps run in order on one dialog, each starting in the directory the previous step
        // left.
        DoubleClick(s.activate);
        EXPECT_EQ(Text(IDC_PATH), s.spec) << s.activate;
        EXPECT_EQ(dlg->m_strSearchSpec, s.spec);
        EXPECT_EQ(SendMessageA(Item(IDC_FILE_LIST), LB_GETCURSEL, 0, 0), LB_ERR);
        for (int id : {IDC_SAMPLE_NAME, IDC_RESOLUTION, IDC_FREQUENCY, IDC_LENGTH})
            EXPECT_EQ(Text(id), "");
        auto e = Entries();
        bool hasFile = false;
        for (auto& t : e)
            hasFile |= t[0] != '[';
        EXPECT_EQ(hasFile, s.firstFile != nullptr) << s.activate;
        if (s.firstFile) {
            EXPECT_NE(std::find(e.begin(), e.end(), s.firstFile), e.end());
        }
        // "c:\*.wav" has 8 characters, so only a root spec is that long. "[..]" must be listed
        // everywhere except at a root.
        bool atRoot = std::string(s.spec).size() == 8;
        EXPECT_EQ(std::find(e.begin(), e.end(), "[..]") != e.end(), !atRoot) << s.spec;
    }
}

TEST_F(BrowserDlgTest, TransportButtonsShowThePlaybackState)
{
    struct Step {
        const char* what;
        // The steps share one dialog, so each starts from the state the previous one left. Each
        // step clears the command log before acting.
        std::function<void(BrowserDlgTest&)> act;
        const char* looks;
        std::vector<std::string> sent;
    } steps[] = {
        {"play without sample", [](BrowserDlgTest& t) { t.Mouse(IDC_PLAY); }, "Spc", {}},
        {"continue without sample", [](BrowserDlgTest& t) { t.Mouse(IDC_CONTINUE); }, "Spc", {}},
        {"select keeps stop pushed", [](BrowserDlgTest& t) { t.Click("a.wav"); }, "Spc", {}},
        {"continue on a fresh sample plays it",
         [](BrowserDlgTest& t) { t.Mouse(IDC_CONTINUE); },
         "sPc",
         {"open waveaudio!c:\\a.wav alias sample", kPlay}},
        {"continue pauses", [](BrowserDlgTest& t) { t.Mouse(IDC_CONTINUE); }, "sPC", {kStop}},
        {"continue resumes", [](BrowserDlgTest& t) { t.Mouse(IDC_CONTINUE); }, "sPc", {kPlay}},
        {"pause again", [](BrowserDlgTest& t) { t.Mouse(IDC_CONTINUE); }, "sPC", {kStop}},
        {"notice after a pause changes nothing", [](BrowserDlgTest& t) { t.Notify(); }, "sPC", {}},
        {"play while paused starts over", [](BrowserDlgTest& t) { t.Mouse(IDC_PLAY); }, "sPc", {kPlayFromStart}},
        {"double-click on play plays twice",
         [](BrowserDlgTest& t) {
             t.Mouse(IDC_PLAY);
             t.Mouse(IDC_PLAY, true);
         },
         "sPc",
         {kPlayFromStart, kPlayFromStart}},
        {"the end-of-playback notice stops", [](BrowserDlgTest& t) { t.Notify(); }, "spc", {kStop}},
        {"a second notice is ignored", [](BrowserDlgTest& t) { t.Notify(); }, "spc", {}},
        {"space plays the selected file", [](BrowserDlgTest& t) { t.Press(VK_SPACE); }, "sPc", {kPlayFromStart}},
        {"space again stops it", [](BrowserDlgTest& t) { t.Key(VK_SPACE); }, "spc", {kStop}},
        {"stop button",
         [](BrowserDlgTest& t) {
             t.Mouse(IDC_PLAY);
             // Stop is driven by its own click notification, not by the key filter.
             NotifyParent(t.Item(IDC_STOP), BN_CLICKED);
         },
         "spc",
         {kPlayFromStart, kStop}},
        {"double-click on continue resumes and pauses",
         [](BrowserDlgTest& t) {
             t.Mouse(IDC_CONTINUE);
             t.Mouse(IDC_CONTINUE, true);
         },
         "sPC",
         {kPlay, kStop}},
        {"selecting another file releases play and continue",
         [](BrowserDlgTest& t) { t.Click("b.wav"); },
         "spc",
         {kClose}},
    };
    for (const Step& s : steps) {
        mci.sent.clear();
        s.act(*this);
        EXPECT_EQ(Looks(), s.looks) << s.what;
        EXPECT_EQ(mci.Commands(), s.sent) << s.what;
    }
}

// For each refusal, a message box must appear, and the buttons must show whether anything is still
// playing.
TEST_F(BrowserDlgTest, APlayOrContinueTheDeviceRefusesLooksLikeNothingPlays)
{
    const std::string open = "open waveaudio!c:\\a.wav alias sample";
    struct Case {
        const char* what;
        std::map<std::string, MCIERROR> refused;
        bool playFirst;   // a successful play before the refused command
        int button;
        const char* looks;
    } cases[] = {
        {"play of a file the device cannot open",
         {{open, MCIERR_INVALID_FILE}, {kPlayFromStart, MCIERR_INVALID_DEVICE_NAME}},
         false,
         IDC_PLAY,
         "spc"},
        {"play the device refuses", {{kPlayFromStart, MCIERR_DEVICE_NOT_INSTALLED}}, false, IDC_PLAY, "spc"},
        {"continue of a file the device cannot open",
         {{open, MCIERR_INVALID_FILE}, {kPlay, MCIERR_INVALID_DEVICE_NAME}},
         false,
         IDC_CONTINUE,
         "spc"},
        {"continue the device refuses", {{kPlay, MCIERR_DEVICE_NOT_INSTALLED}}, false, IDC_CONTINUE, "spc"},
        // Still playing: the look says so.
        {"a refused restart while playing", {{kPlayFromStart, MCIERR_HARDWARE}}, true, IDC_PLAY, "sPc"},
        {"a refused pause while playing", {{kStop, MCIERR_HARDWARE}}, true, IDC_CONTINUE, "sPc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selecting b.wav and then a.wav drops any previous sample, so each case starts on an
        // unopened a.wav.
        Click("b.wav");
        Click("a.wav");
        // No refusals yet, so the optional first play succeeds.
        mci.failures.clear();
        if (c.playFirst) {
            Mouse(IDC_PLAY);
            ASSERT_EQ(Looks(), "sPc");
        }
        mci.failures = c.refused;
        boxes.shown.clear();
        Mouse(c.button);
        EXPECT_FALSE(boxes.shown.empty()) << "the refusal was not shown";
        EXPECT_EQ(Looks(), c.looks);
        mci.failures.clear();
        // Stop resets the state for the next case, with refusals cleared so it succeeds.
        NotifyParent(Item(IDC_STOP), BN_CLICKED);
    }
}

TEST_F(BrowserDlgTest, AClickOnAPushedStopReleasesIt)
{
    HWND stop = Item(IDC_STOP);
    // Play without a sample only pushes Stop, which gives a pushed button to track.
    Mouse(IDC_PLAY);   // no sample: Stop shows pushed
    ASSERT_EQ(Looks(), "Spc");
    // Pressed, dragged off and let go there: no click, and released while off.
    ButtonTrack(stop, true);
    EXPECT_EQ(Looks(), "Spc");
    ButtonTrack(stop, false);
    EXPECT_EQ(Looks(), "spc");
    ButtonTrack(stop, true);
    EXPECT_EQ(Looks(), "Spc");
    // Letting go off the button gives no click, and the button stays released.
    ButtonTrackEnd(stop, false);
    EXPECT_EQ(Looks(), "spc");

    Mouse(IDC_PLAY);
    ASSERT_EQ(Looks(), "Spc");
    mci.sent.clear();
    ButtonTrack(stop, true);
    // Letting go over the button clicks it, and OnStop releases it.
    ButtonTrackEnd(stop, true);   // the button's own click, then OnStop
    EXPECT_EQ(Looks(), "spc");
    // A state of 0 means neither pushed nor highlighted.
    EXPECT_EQ(SendMessageA(stop, BM_GETSTATE, 0, 0), 0);
    EXPECT_TRUE(mci.sent.empty());   // no sample, nothing to stop
}

TEST_F(BrowserDlgTest, AFileErrorUnderTheArrowKeysIsShownOnceAndTheProgramGoesOn)
{
    // Reading this file fails with EIO after it opened.
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("zz.wav").c_str()), 0);
    DoubleClick("[-c-]");   // lists it
    HWND list = Item(IDC_FILE_LIST);
    // One entry above, so that a single Down lands on zz.wav.
    list->list->cursel = IndexOf("zz.wav") - 1;
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_EQ(list->list->cursel, IndexOf("zz.wav"));
    EXPECT_TRUE(KeyUp(VK_DOWN));   // the failed selection spends the key
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The box text is the drive path, then ": ", then the system's text for the error.
    EXPECT_EQ(boxes.shown[0], "c:\\zz.wav: Input/output error");
    EXPECT_EQ(boxes.captions[0], ProgramFileName());
    EXPECT_EQ(boxes.types[0], static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_TRUE(IsWindow(dlg->m_hWnd));
    EXPECT_EQ(dlg->m_pSample, nullptr);

    // The program goes on: the next key selects and probes as usual.
    Press(VK_UP);
    EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");
    ASSERT_NE(dlg->m_pSample, nullptr);
    EXPECT_EQ(dlg->m_pSample->GetSamplesPerSec(), 96000);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(BrowserDlgTest, ArrowKeysMoveOnKeyDownAndSelectOnKeyUp)
{
    HWND list = Item(IDC_FILE_LIST);
    const int last = static_cast<int>(Entries().size()) - 1;
    struct Step {
        int from;
        UINT vk;
        int to;
    } steps[] = {{-1, VK_DOWN, 0}, {-1, VK_UP, 0},  {0, VK_UP, 0},        {1, VK_UP, 0},
                 {3, VK_UP, 2},    {3, VK_DOWN, 4}, {last, VK_DOWN, last}};
    for (const Step& s : steps) {
        list->list->cursel = s.from;
        // Every arrow key-down is consumed by the filter.
        EXPECT_TRUE(Key(s.vk));
        EXPECT_EQ(list->list->cursel, s.to) << s.from << " vk " << s.vk;
    }
    // Holding Down probes nothing until the key comes up.
    list->list->cursel = IndexOf("a.wav") - 1;
    Key(VK_DOWN);
    EXPECT_EQ(dlg->m_pSample, nullptr);
    Key(VK_DOWN);
    EXPECT_EQ(dlg->m_pSample, nullptr);
    EXPECT_TRUE(KeyUp(VK_DOWN));
    ASSERT_NE(dlg->m_pSample, nullptr);
    EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");

    // Down on the last item still runs the selection: the playing sample is made
    // anew (a new one was never opened; its address may well be the old one's).
    Mouse(IDC_PLAY);
    ASSERT_TRUE(dlg->m_pSample->m_bOpen);
    mci.sent.clear();
    // Down at the last entry keeps the selection but still runs it: the playing sample is stopped
    // and closed, and a new unopened one takes its place.
    Press(VK_DOWN);
    EXPECT_EQ(list->list->cursel, last);
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{kStop, kClose}));
    EXPECT_EQ(Looks(), "spc");
    ASSERT_NE(dlg->m_pSample, nullptr);
    EXPECT_FALSE(dlg->m_pSample->m_bOpen);
    EXPECT_FALSE(dlg->m_pSample->m_bPlaying);
    EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");
}

TEST_F(BrowserDlgTest, OnlyTheFilterKeysAreConsumed)
{
    struct Case {
        UINT message;
        UINT vk;
        bool consumed;
    } cases[] = {
        {WM_KEYDOWN, 'S', true},        {WM_KEYDOWN, 'T', true},        {WM_KEYDOWN, 'C', true},
        {WM_KEYDOWN, 'I', true},        {WM_KEYDOWN, 'A', true},        {WM_KEYDOWN, VK_TAB, false},
        {WM_KEYDOWN, VK_RETURN, false}, {WM_KEYDOWN, VK_ESCAPE, false}, {WM_KEYDOWN, 'B', false},
        {WM_KEYDOWN, VK_HOME, false},   {WM_KEYUP, 'S', false},         {WM_KEYUP, VK_SPACE, false},
        {WM_SYSKEYDOWN, 'X', false},    {WM_SYSKEYDOWN, 'A', false},
    };
    // S starts the file manager: let it find none.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // "sub" holds only WAV files, so no program is found on PATH.
    setenv("PATH", tree.Path("sub").c_str(), 1);
    for (const Case& c : cases) {
        HWND focus = GetFocus();
        EXPECT_EQ(Send(c.message, Item(IDOK), c.vk), c.consumed) << c.message << " " << c.vk;
        EXPECT_EQ(GetFocus(), focus);         // Tab moves nothing
        EXPECT_TRUE(IsWindow(dlg->m_hWnd));   // Esc, Enter, Alt+X close nothing
    }
    // PATH is restored before any assertion can stop the test.
    setenv("PATH", path.c_str(), 1);
    // S found no file manager, yet no message box was shown.
    EXPECT_TRUE(boxes.shown.empty());
    // Clicks on Stop and the logo pass through to the controls themselves.
    EXPECT_FALSE(Mouse(IDC_STOP));   // Stop works by its own click
    EXPECT_FALSE(Mouse(IDC_LOGO));
}

TEST_F(BrowserDlgTest, SpaceAfterAMoveDoesNothing)
{
    // Entering a directory leaves no entry selected.
    DoubleClick("[sub]");
    mci.sent.clear();
    // With nothing selected, space neither plays nor activates.
    Press(VK_SPACE);
    EXPECT_EQ(Text(IDC_PATH), "c:\\sub\\*.wav");
    EXPECT_TRUE(mci.sent.empty());
}

TEST_F(BrowserDlgTest, ExitWithASamplePlayingStopsAndClosesItThenQuitsWithZero)
{
    Click("a.wav");
    Mouse(IDC_PLAY);
    mci.sent.clear();
    // X is the exit key. It stops and closes the playing sample, deletes the dialog and requests
    // quit.
    EXPECT_TRUE(Key('X'));
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{kStop, kClose}));
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(g_saves, 1);   // the exit command reads the controls back
    int code = -1;
    EXPECT_TRUE(QuitRequested(&code));
    EXPECT_EQ(code, 0);
    // The dialog deleted itself (g_deleted is 1), so the fixture must not touch it.
    dlg = nullptr;
}

TEST_F(BrowserDlgTest, CloseBoxSkipsTheDataExchangeAndSendsNothingWithoutASample)
{
    // The close box arrives as IDCANCEL: no read-back exchange, nothing sent to the device, and
    // the main window pointer cleared.
    SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(g_saves, 0);
    EXPECT_TRUE(mci.sent.empty());
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    dlg = nullptr;
}

TEST_F(BrowserDlgTest, ExitWithASampleNeverPlayedOpensAndClosesIt)
{
    Click("a.wav");
    mci.sent.clear();
    // Exit with a probed sample sends an open, then a close, even though the sample never played.
    NotifyParent(Item(IDOK), BN_CLICKED);
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"open waveaudio!c:\\a.wav alias sample", kClose}));
    dlg = nullptr;
}

// With a device that opens nothing (no audio output, a file it cannot
// read), walking through the files sends the same commands as ever but
// shows no box: only what the user asked for reports a failure, once.
TEST_F(BrowserDlgTest, OnlyTheUsersCommandsReportAFailedOpenAndOnlyOnce)
{
    tree.WriteFile("c.wav", std::string("not a sound"));
    tree.WriteFile("e.wav", CanonicalWav(44100, 16, 2, 10));
    DoubleClick("[-c-]");   // list the new files
    std::vector<std::string> opens;
    for (const char* f : {"a.wav", "b.wav", "c.wav", "e.wav"})
        opens.push_back(std::string("open waveaudio!c:\\") + f + " alias sample");
    // Every open fails, and so does play-from-start, so no sample ever opens.
    for (const std::string& open : opens)
        mci.failures[open] = MCIERR_DEVICE_NOT_READY;
    mci.failures[kPlayFromStart] = MCIERR_INVALID_DEVICE_NAME;
    mci.sent.clear();

    Click("a.wav");
    // From a.wav, the four Downs drop a, b, c and e (the last reselects e). Each drop sends an
    // open that fails, so no close follows.
    for (int i = 0; i < 4; ++i)
        Press(VK_DOWN);   // the last one stays on e.wav and selects it again
    EXPECT_EQ(mci.Commands(), opens) << "each dropped sample is opened";
    EXPECT_TRUE(boxes.shown.empty());

    mci.sent.clear();
    Mouse(IDC_PLAY);
    // Play sends its command even though the open failed, and the box names the file first.
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{opens.back(), kPlayFromStart}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("c:\\e.wav\n\r", 0), 0u) << boxes.shown[0];

    boxes.shown.clear();
    mci.sent.clear();
    NotifyParent(Item(IDC_STOP), BN_CLICKED);   // Stop is asked for too
    // Stop tries to open again and reports it once more, since the user asked for it.
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{opens.back()}));
    EXPECT_EQ(boxes.shown.size(), 1u);

    boxes.shown.clear();
    mci.sent.clear();
    EXPECT_TRUE(Key('X'));
    // Exit also tries the open, but the window is gone, so no box is shown.
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{opens.back()}));
    EXPECT_TRUE(boxes.shown.empty()) << "a box after the window has gone";
    dlg = nullptr;
}

// A drop as the display hands it over: the desktop's POSIX paths as drive
// paths, one WM_DROPFILES to the dialog.
TEST_F(BrowserDlgTest, ADroppedFolderOrWavFileIsListedAndTheFileSelected)
{
    tree.WriteFile("sub/B.WAV", CanonicalWav(11025, 16, 1, 10));
    tree.WriteFile("sub/notes.txt", "x");
    struct Case {
        std::vector<std::string> dropped;   // under c: (the tree), d: for "d/..."
        const char* spec;                   // nullptr: the drop changes nothing
        const char* name;
        // An empty name and frequency mean a folder was dropped, so no file is selected.
        const char* frequency;
    } cases[] = {
        {{"c:\\sub"}, "c:\\sub\\*.wav", "", ""},
        {{"c:\\sub\\B.WAV"}, "c:\\sub\\*.wav", "B.WAV", "11025 Hz"},
        {{"d:\\d.wav"}, "d:\\*.wav", "d.wav", "22050 Hz"},
        // The first folder or WAV file is taken; what is neither is passed over.
        {{"c:\\sub\\notes.txt", "c:\\missing.wav", "c:\\sub\\s.wav", "c:\\a.wav"},
         "c:\\sub\\*.wav",
         "s.wav",
         "8000 Hz"},
        {{"c:\\sub\\notes.txt"}, nullptr, nullptr, nullptr},
        {{}, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.empty() ? std::string("nothing") : c.dropped.front());
        // Each case starts by playing b.wav at the root, so the drop's stop and close can be seen.
        Click("b.wav");
        Mouse(IDC_PLAY);
        ASSERT_EQ(Looks(), "sPc");
        mci.sent.clear();
        SendMessageA(dlg->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(c.dropped)), 0);
        if (!c.spec) {
            EXPECT_EQ(Text(IDC_PATH), "c:\\*.wav");
            EXPECT_EQ(Text(IDC_SAMPLE_NAME), "b.wav");
            EXPECT_EQ(Looks(), "sPc");   // still playing
            continue;
        }
        EXPECT_EQ(Text(IDC_PATH), c.spec);
        EXPECT_EQ(dlg->m_strSearchSpec, c.spec);
        EXPECT_EQ(Text(IDC_SAMPLE_NAME), c.name);
        EXPECT_EQ(Text(IDC_FREQUENCY), c.frequency);
        EXPECT_EQ(Looks(), "spc");
        // The old sample is stopped; the new one is probed, not played.
        EXPECT_EQ(mci.Commands(), (std::vector<std::string>{kStop, kClose}));
        const auto& list = *Item(IDC_FILE_LIST)->list;
        // A dropped file is selected in the new listing and probed, not played.
        if (*c.name) {
            ASSERT_GE(list.cursel, 0);
            EXPECT_EQ(list.items[static_cast<size_t>(list.cursel)].text, c.name);
            ASSERT_NE(dlg->m_pSample, nullptr);
            EXPECT_FALSE(dlg->m_pSample->m_bPlaying);
        } else {
            EXPECT_EQ(list.cursel, -1);
        }
        // Back to the root for the next case.
        SendMessageA(dlg->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"c:\\"})), 0);
        ASSERT_EQ(Text(IDC_PATH), "c:\\*.wav");
    }
}
