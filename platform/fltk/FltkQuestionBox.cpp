/*
 * Builds and runs a modal Yes/No question with stock FLTK buttons, sized from the measured text,
 * and returns whether Yes was chosen. Both buttons and the window callback write into one Answer
 * on the stack, and RunOwnedModal polls its done flag through the host's loop. The window
 * callback, which the close box and Escape reach, counts as No.
 */
#include "platform/fltk/FltkQuestionBox.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include "platform/fltk/FltkBoxModel.h"
#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/DialogUnits.h"

namespace {

constexpr int kMarginPixels = 11;
constexpr int kButtonWidthPixels = 75;
constexpr int kButtonHeightPixels = 23;
constexpr int kButtonGapPixels = 6;

// yes stays false unless the Yes callback runs.
struct Answer {
    bool done = false;
    bool yes = false;
};

void YesTrampoline(Fl_Widget*, void* a)
{
    static_cast<Answer*>(a)->yes = true;
    static_cast<Answer*>(a)->done = true;
}

void NoTrampoline(Fl_Widget*, void* a)
{
    static_cast<Answer*>(a)->yes = false;
    static_cast<Answer*>(a)->done = true;
}

}   // namespace

bool FltkQuestionBox::Run(HWND owner, const std::string& caption, const std::string& text, DisplayHost& host)
{
    int textW = 0, textH = 0;
    MeasureTextLines(text, &textW, &textH);
    const int buttonsW = 2 * kButtonWidthPixels + kButtonGapPixels;
    // The buttons need 2 * 75 + 6 = 156 pixels; a narrower text still gets that width.
    const int width = std::max(textW, buttonsW) + 2 * kMarginPixels;
    const int height = kMarginPixels + textH + kMarginPixels + kButtonHeightPixels + kMarginPixels;

    Answer answer;
    Fl_Double_Window win(width, height);
    win.copy_label(caption.c_str());
    win.color(FaceColor());
    // Closing the window answers No.
    win.callback(NoTrampoline, &answer);
    new FltkTextBox(kMarginPixels, kMarginPixels, textW, textH, text);
    const int buttonsX = (width - buttonsW) / 2, buttonsY = height - kMarginPixels - kButtonHeightPixels;
    // Fl_Return_Button also fires on Enter, which makes Yes the default.
    auto* yes = new Fl_Return_Button(buttonsX, buttonsY, kButtonWidthPixels, kButtonHeightPixels, "&Yes");
    auto* no = new Fl_Button(buttonsX + kButtonWidthPixels + kButtonGapPixels, buttonsY, kButtonWidthPixels,
                             kButtonHeightPixels, "&No");
    for (Fl_Button* b : {static_cast<Fl_Button*>(yes), no}) {
        b->labelfont(FL_HELVETICA);
        b->labelsize(static_cast<Fl_Fontsize>(DialogFontPixels()));
    }
    yes->callback(YesTrampoline, &answer);
    no->callback(NoTrampoline, &answer);
    // Plain y and n press the buttons too, besides their & mnemonics.
    yes->shortcut('y');
    no->shortcut('n');
    win.end();
    win.size_range(width, height, width, height);

    CentreOverOwner(&win, owner);
    FltkBoxModel model(&win, "messagebox", owner);
    model.AddLabel(kMarginPixels, kMarginPixels, textW, textH, text, SS_NOPREFIX);
    model.Add(yes, "button", BS_DEFPUSHBUTTON, "&Yes");
    model.Add(no, "button", 0, "&No");
    RunOwnedModal(&win, owner, yes, host, [&] { return answer.done; }, [&] { model.Shown(); });
    // False for No, the close box or Escape.
    return answer.yes;
}
