// The information text as the Information dialog shows it.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "display/DisplayFixture.h"
#include "platform/winapi/DialogUnits.h"
#include "res/Dialogs.h"
#include "res/resource.h"

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

// Every line of Info.tnv fits the width of the Information box at 96 dpi:
// no paragraph needs the horizontal scroll bar to be read.
TEST_F(DisplayTest, InfoTextLinesFitTheInformationBox)
{
    std::ifstream file(std::string(BRISOLA_SOURCE_DIR) + "/res/Info.tnv", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    text = text.substr(0, text.find('\0'));

    const DialogTemplate* info = nullptr;
    for (const DialogTemplate& t : kDialogTemplates)
        if (t.id == IDD_INFO)
            info = &t;
    ASSERT_NE(info, nullptr);
    MakeDialog("Information", 100, 100, DialogXToPixels(info->cx), DialogYToPixels(info->cy));
    HWND edit = nullptr;
    for (int i = 0; i < info->itemCount; ++i) {
        const DialogItemTemplate& it = info->items[i];
        HWND c =
            AddControl(it.className, it.id == IDC_INFO_TEXT ? text : (it.caption ? it.caption : ""), it.style, it.id,
                       DialogXToPixels(it.x), DialogYToPixels(it.y), DialogXToPixels(it.cx), DialogYToPixels(it.cy));
        if (it.id == IDC_INFO_TEXT)
            edit = c;
    }
    ASSERT_NE(edit, nullptr);
    ShowDialog();
    Pump(100);
    // The multi-line edit's view is a group of the text and its two scroll
    // bars. It measures the lines it has shown: scroll through them all with
    // the vertical bar, as a reader would.
    auto* view = dynamic_cast<Fl_Group*>(edit->view);
    ASSERT_NE(view, nullptr);
    Fl_Scrollbar* bars[2] = {nullptr, nullptr};   // vertical, horizontal
    for (int i = 0; i < view->children(); ++i)
        if (auto* bar = dynamic_cast<Fl_Scrollbar*>(view->child(i)))
            bars[bar->type() == FL_HORIZONTAL ? 1 : 0] = bar;
    ASSERT_TRUE(bars[0] && bars[1]);
    ASSERT_GT(bars[0]->maximum(), bars[0]->minimum()) << "the text should need the vertical bar";
    for (double top = bars[0]->minimum(); top <= bars[0]->maximum(); top += 5) {
        bars[0]->value(top);
        bars[0]->do_callback();
        Pump(10);
    }
    // Nothing to scroll to sideways: the widest line fits.
    EXPECT_LE(bars[1]->maximum(), bars[1]->minimum()) << "a line of Info.tnv is wider than the box";
}
