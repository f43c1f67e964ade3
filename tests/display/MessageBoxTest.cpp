// The message box is a real modal window: caption, text, OK; its owner is
// disabled meanwhile and posted messages are still handled.
#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <string>
#include <thread>

#include "display/DisplayFixture.h"
#include "display/XInput.h"
#include "platform/fltk/FltkText.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"

namespace {

constexpr UINT kTestNotice = WM_USER + 7;

struct BoxWatch {
    HWND owner = nullptr;
    unsigned long box = 0;
    bool ownerDisabled = false;
    const char* key = "Return";
};

void CloseBox(void* data)
{
    auto* w = static_cast<BoxWatch*>(data);
    Xdo("windowfocus --sync " + std::to_string(w->box));
    Xdo(std::string("key ") + w->key);
}

// Runs inside the box's loop: looks at it, posts a notice, then has it
// closed with a real key.
void WatchBox(void* data)
{
    auto* w = static_cast<BoxWatch*>(data);
    w->box = FindWindowByTitle("Box Caption");
    if (!w->box) {
        Fl::repeat_timeout(0.05, WatchBox, data);
        return;
    }
    w->ownerDisabled = !w->owner->enabled;
    PostMessageA(w->owner, kTestNotice, 1, 2);
    Fl::add_timeout(0.1, CloseBox, data);
}

}   // namespace

TEST_F(DisplayTest, MessageBoxShowsClosesOnKeysAndHandlesPostedMessages)
{
    BuildSample();
    ShowDialog();
    for (const char* key : {"Return", "Escape", "space"}) {
        SCOPED_TRACE(key);
        BoxWatch watch;
        watch.owner = dialog;
        watch.key = key;
        wnd.received.clear();
        wnd.offered.clear();
        Fl::add_timeout(0.05, WatchBox, &watch);
        int result =
            display->MessageBox(dialog, "Box Caption", "First line\n\rSecond line", MB_OK | MB_ICONEXCLAMATION);
        Fl::remove_timeout(WatchBox, &watch);
        Fl::remove_timeout(CloseBox, &watch);
        EXPECT_EQ(result, IDOK);
        EXPECT_NE(watch.box, 0UL);
        EXPECT_TRUE(watch.ownerDisabled);
        EXPECT_TRUE(dialog->enabled);
        // The notice was sent to the window inside the box's loop, without
        // the main loop's pre-translation.
        EXPECT_NE(std::find(wnd.received.begin(), wnd.received.end(), kTestNotice), wnd.received.end());
        for (const MSG& m : wnd.offered)
            EXPECT_NE(m.message, kTestNotice);
        EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle("Box Caption") == 0; }));
    }
    EXPECT_TRUE(wnd.commands.empty());   // the keys never reached the owner
}

namespace {

struct Extent {
    int x = 0, y = 0, w = 0, h = 0;
    bool seen = false;
};

// Inside the box's loop: where the box stands, then OK.
void MeasureBox(void* data)
{
    auto* e = static_cast<Extent*>(data);
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::string(w->label()) == "Box Caption" && w->shown()) {
            *e = Extent{w->x(), w->y(), w->w(), w->h(), true};
            Xdo("windowfocus --sync " + std::to_string(FindWindowByTitle("Box Caption")));
            Xdo("key Return");
            return;
        }
    }
    Fl::repeat_timeout(0.05, MeasureBox, data);
}

}   // namespace

// A path of many hundred characters without a blank (what a deep folder on a
// stick gives) wraps, and the box stays on the screen.
TEST_F(DisplayTest, AMessageBoxWithALongPathWrapsAndStaysOnTheScreen)
{
    BuildSample();
    ShowDialog();
    std::string path = "c:";
    for (int i = 0; i < 40; ++i)
        path += "\\a-rather-long-folder-name-" + std::to_string(i);
    for (const std::string& text : {path + "\\x.wav: No such file or directory", std::string(3000, 'w')}) {
        Extent e;
        Fl::add_timeout(0.05, MeasureBox, &e);
        display->MessageBox(dialog, "Box Caption", text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        Fl::remove_timeout(MeasureBox, &e);
        ASSERT_TRUE(e.seen);
        EXPECT_GE(e.x, 0);
        EXPECT_GE(e.y, 0);
        EXPECT_LE(e.x + e.w, Fl::w());
        EXPECT_LE(e.y + e.h, Fl::h());
        EXPECT_LE(e.w, Fl::w() * 5 / 8 + 40);
        EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle("Box Caption") == 0; }));
    }
}

// The box's window may become viewable with nothing for the program to see
// (here a window manager frames it late, under a cover): the box still gets
// the keyboard, without waiting for some other event.
TEST_F(DisplayTest, AMessageBoxGetsTheKeyboardWhenItBecomesViewableUnseen)
{
    BuildSample();
    ShowDialog();
    bool focused = false;
    unsigned long framed = 0;
    {
        LateFrameManager manager(300, 1500);
        ASSERT_TRUE(manager.Running()) << "another window manager runs on this display";
        std::thread closer([&] {
            framed = manager.Finish(&focused);
            if (framed)
                Xdo("windowfocus --sync " + std::to_string(framed) + " key Return");
        });
        display->MessageBox(dialog, "Box Caption", "Text", MB_OK | MB_ICONEXCLAMATION);
        closer.join();
    }
    EXPECT_NE(framed, 0UL) << "no box was mapped";
    EXPECT_TRUE(focused) << "the box did not get the keyboard";
    EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle("Box Caption") == 0; }));
}

namespace {

struct BoxShot {
    std::string pixels;
    int w = 0, h = 0;
    bool drawn = false;
};

// Inside the box's loop: once it has been drawn, its pixels, then OK.
void ShootBox(void* data)
{
    auto* shot = static_cast<BoxShot*>(data);
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (!w->label() || std::string(w->label()) != "Box Caption" || !w->shown())
            continue;
        if (!shot->drawn) {
            shot->drawn = true;   // read on the next round, after it is drawn
            break;
        }
        Fl::flush();
        shot->w = w->w();
        shot->h = w->h();
        shot->pixels = ScreenArea(w->x(), w->y(), w->w(), w->h());
        Xdo("windowfocus --sync " + std::to_string(FindWindowByTitle("Box Caption")));
        Xdo("key Return");
        return;
    }
    Fl::repeat_timeout(0.1, ShootBox, data);
}

BoxShot ShowBox(FltkDisplay* display, HWND owner, const std::string& text)
{
    BoxShot shot;
    Fl::add_timeout(0.05, ShootBox, &shot);
    display->MessageBox(owner, "Box Caption", text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    Fl::remove_timeout(ShootBox, &shot);
    return shot;
}

std::string Columns(const std::string& area, int w, int x0, int x1, int y0, int y1)
{
    std::string out;
    for (int y = y0; y < y1; ++y)
        out += area.substr(static_cast<size_t>((y * w + x0) * 3), static_cast<size_t>((x1 - x0) * 3));
    return out;
}

int InkEdge(const std::string& area, int w, int h, bool right)
{
    for (int i = 0; i < w; ++i) {
        const int x = right ? w - 1 - i : i;
        if (HasInk(Columns(area, w, x, x + 1, 0, h)))
            return x;
    }
    return -1;
}

}   // namespace

// A box names a folder whose name holds a reversing control, or line feeds:
// the box's own words stay in order after it, and a line feed in the name
// is drawn as its symbol, no break.
TEST_F(DisplayTest, AMessageBoxShowsANameAsANameAndItsOwnWordsInOrder)
{
    const int lineH = TextLineHeight();
    const std::string words = ": Permission denied";
    const int wordsX = 10, wordsY = 10, wordsW = 280;
    MakeDialog("Box Owner", kDialogX, kDialogY, kDialogW, kDialogH);
    AddControl("static", words, 0x2 /* right */, kTextId, wordsX, wordsY, wordsW, lineH);
    ShowDialog();
    Pump(100);
    const std::string wordsArea = ScreenArea(kDialogX + wordsX, kDialogY + wordsY, wordsW, lineH);
    ASSERT_TRUE(HasInk(wordsArea)) << "could not read the screen";
    const int wordsLeft = InkEdge(wordsArea, wordsW, lineH, false),
              wordsRight = InkEdge(wordsArea, wordsW, lineH, true);
    const int inkW = wordsRight - wordsLeft + 1;

    // The folder, as the listing translated it, then its box.
    const std::string folder = "c:\\samples\\back\xE2\x80\xAEwards\\";
    DriveMap::Current().ToPosix(folder + "*.wav");
    const BoxShot reversed = ShowBox(display, dialog, folder + words);
    ASSERT_FALSE(reversed.pixels.empty()) << "could not read the box";
    // The text's one line stands beside the icon, centred on it.
    const int margin = 11, icon = 32, textX = margin + icon + margin, textY = margin + (icon - lineH) / 2;
    const std::string line = Columns(reversed.pixels, reversed.w, textX, reversed.w, textY, textY + lineH);
    const int lineW = reversed.w - textX, lineRight = InkEdge(line, lineW, lineH, true);
    ASSERT_GE(lineRight + 1, inkW);
    EXPECT_TRUE(LookAlike(Columns(line, lineW, lineRight + 1 - inkW, lineRight + 1, 0, lineH),
                          Columns(wordsArea, wordsW, wordsLeft, wordsRight + 1, 0, lineH)))
        << "the box's line does not end in \"" << words << "\" read left to right";

    // A line feed and a carriage return in a name: one line for the path,
    // drawn as the same name with their symbols would be.
    const std::string sample = "c:\\samples\\kick\n01\r.wav", withSymbols = "c:\\samples\\kick␊01␍.wav";
    const std::string cause = "\n\rThe sound file cannot be read: Permission denied.";
    DriveMap::Current().ToPosix(sample);
    const BoxShot drawn = ShowBox(display, dialog, sample + cause);
    DriveMap::Current().ToPosix(withSymbols);
    const BoxShot expected = ShowBox(display, dialog, withSymbols + cause);
    ASSERT_FALSE(drawn.pixels.empty() || expected.pixels.empty()) << "could not read the boxes";
    EXPECT_EQ(drawn.h, expected.h) << "a line feed in the name broke the line";
    EXPECT_EQ(drawn.w, expected.w);
    EXPECT_TRUE(drawn.pixels == expected.pixels) << "the name's control characters are not drawn as their symbols";
    EXPECT_TRUE(PumpUntil([] { return FindWindowByTitle("Box Caption") == 0; }));
}
