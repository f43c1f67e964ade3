/*
 * Runs the Save dialog as a fixed 440 by 330 window over a FileDialogModel: it shows the model's
 * folder text and entries, and passes each action (a list click, Enter or Save, a new filter) to
 * the model, whose Decision says whether to refill the view, fill in the name or accept.
 * SaveWindow owns the window and an FltkBoxModel that mirrors each widget in key order. Fill must
 * follow any change of the model's folder or filter so the folder field, the list and the box
 * model agree. Save or Cancel set done_, which ends the loop, and accepted_ tells which.
 */
#include "platform/fltk/FltkSaveDialog.h"

#include <algorithm>
#include <memory>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include "platform/fltk/FltkBoxModel.h"
#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/fltk/FltkText.h"
#include "platform/framework/FileDialogModel.h"
#include "platform/winapi/DialogUnits.h"

namespace {

constexpr int kWidthPixels = 440;
constexpr int kHeightPixels = 330;
constexpr int kMarginPixels = 10;
constexpr int kRowPixels = 24;
constexpr int kLabelPixels = 90;
constexpr int kButtonWidthPixels = 80;
// From the owner's top left corner.
constexpr int kOffsetPixels = 20;

// Only spaces are stripped; empty or all-space text gives "", and "  Text  " gives "Text".
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

class SaveWindow {
public:
    // request_ and model_ are kept as references, so both must outlive the window.
    SaveWindow(const FileChooserRequest& r, FileDialogModel& model) : request_(r), model_(model)
    {
        const int fontPx = DialogFontPixels();
        win_ = std::make_unique<Fl_Double_Window>(kWidthPixels, kHeightPixels);
        win_->copy_label(r.title.c_str());
        win_->color(FaceColor());
        win_->callback(CancelTrampoline, this);
        // y moves down row by row: the folder row at 10, the list at 44.
        int y = kMarginPixels;
        folder_ = new FltkTextInput(kMarginPixels + kLabelPixels, y, kWidthPixels - 2 * kMarginPixels - kLabelPixels,
                                    kRowPixels, "Save in:");
        folder_->readonly(1);
        folder_->visible_focus(0);
        y += kRowPixels + kMarginPixels;
        // The list takes what the three rows below leave: 330 - 44 - 72 - 30 = 184 pixels.
        const int listH = kHeightPixels - y - 3 * kRowPixels - 3 * kMarginPixels;
        list_ = new FltkTextBrowser(kMarginPixels, y, kWidthPixels - 2 * kMarginPixels, listH);
        list_->callback(ListTrampoline, this);
        // The callback runs on a new selection and on Enter.
        list_->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY);
        y += listH + kMarginPixels;
        name_ = new FltkTextInput(kMarginPixels + kLabelPixels, y,
                                  kWidthPixels - 3 * kMarginPixels - kLabelPixels - kButtonWidthPixels, kRowPixels,
                                  "File &name:");
        name_->value(r.fileName.c_str());
        // Enter in the name field saves even when the text has not changed.
        name_->when(FL_WHEN_ENTER_KEY_ALWAYS);
        name_->callback(SaveTrampoline, this);
        save_ = new Fl_Return_Button(kWidthPixels - kMarginPixels - kButtonWidthPixels, y, kButtonWidthPixels,
                                     kRowPixels, "&Save");
        save_->callback(SaveTrampoline, this);
        y += kRowPixels + kMarginPixels;
        types_ = new Fl_Choice(kMarginPixels + kLabelPixels, y,
                               kWidthPixels - 3 * kMarginPixels - kLabelPixels - kButtonWidthPixels, kRowPixels,
                               "Save as &type:");
        for (const FileFilter& f : r.filters) {
            // Menu texts give "/", "&" and "_" meanings of their own.
            types_->add("x");
            // size() counts the menu's closing entry, so size() - 2 is the item just added, whose
            // text replace sets as given.
            types_->replace(types_->size() - 2, Trim(f.name).c_str());
        }
        // Without filters the menu still holds one entry to select.
        if (r.filters.empty())
            types_->add("*");
        types_->value(static_cast<int>(model_.FilterIndex()));
        types_->callback(TypeTrampoline, this);
        cancel_ = new Fl_Button(kWidthPixels - kMarginPixels - kButtonWidthPixels, y, kButtonWidthPixels, kRowPixels,
                                "Cancel");
        cancel_->callback(CancelTrampoline, this);
        for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{folder_, list_, name_, save_, types_, cancel_}) {
            w->labelfont(FL_HELVETICA);
            w->labelsize(static_cast<Fl_Fontsize>(fontPx));
        }
        folder_->textsize(static_cast<Fl_Fontsize>(fontPx));
        list_->textsize(static_cast<Fl_Fontsize>(fontPx));
        name_->textsize(static_cast<Fl_Fontsize>(fontPx));
        types_->textsize(static_cast<Fl_Fontsize>(fontPx));
        win_->end();
        win_->size_range(kWidthPixels, kHeightPixels, kWidthPixels, kHeightPixels);
        // The models in the order the keys go through the fields, each
        // label as the field's own text names it.
        boxModel_ = std::make_unique<FltkBoxModel>(win_.get(), "dialog", r.owner);
        boxModel_->AddLabel(kMarginPixels, folder_->y(), kLabelPixels, kRowPixels, "Save in:");
        boxModel_->Add(folder_, "edit", ES_AUTOHSCROLL);
        // The list's model handle is kept for SetItems in Fill.
        listModel_ = boxModel_->Add(list_, "listbox", LBS_NOTIFY | WS_VSCROLL);
        boxModel_->AddLabel(kMarginPixels, name_->y(), kLabelPixels, kRowPixels, "File &name:");
        boxModel_->Add(name_, "edit", ES_AUTOHSCROLL);
        boxModel_->Add(save_, "button", BS_DEFPUSHBUTTON, "&Save");
        boxModel_->AddLabel(kMarginPixels, types_->y(), kLabelPixels, kRowPixels, "Save as &type:");
        boxModel_->Add(types_, "combobox");
        boxModel_->Add(cancel_, "button", 0, "Cancel");
        // Fill comes last, as it needs boxModel_ and listModel_.
        Fill();
    }

    bool Run(std::string* chosen, DisplayHost& host)
    {
        HWND owner = request_.owner;
        // Twenty pixels below and right of a shown owner dialog, otherwise centred; PlaceOnScreen
        // keeps it on screen.
        auto* ownerWindow = owner && IsWindow(owner) ? dynamic_cast<FltkDialogWindow*>(owner->view) : nullptr;
        if (ownerWindow && ownerWindow->shown())
            PlaceOnScreen(win_.get(), ownerWindow->x() + kOffsetPixels, ownerWindow->y() + kOffsetPixels);
        else
            PlaceOnScreen(win_.get(), (Fl::w() - kWidthPixels) / 2, (Fl::h() - kHeightPixels) / 2);
        RunOwnedModal(
            win_.get(), owner, name_, host, [&] { return done_; },
            [&] {
                SetCursorAndMark(*name_, name_->size(), 0);   // the whole name selected
                boxModel_->Shown();
            });
        // Cancel or the close box leave *chosen untouched.
        if (!accepted_)
            return false;
        *chosen = result_;
        return true;
    }

private:
    // Shows the model's folder and listing.
    void Fill()
    {
        const std::string folder = model_.FolderText();
        folder_->value(folder.c_str());
        // The list is rebuilt whole; entry i appears at line i + 1.
        list_->clear();
        const ListBoxItems& items = model_.Entries();
        for (size_t i = 0; i < items.size(); ++i)
            list_->add(std::string(items.Text(i)).c_str());
        boxModel_->SetItems(listModel_, items);
        boxModel_->Sync();
    }

    void OnType()
    {
        // value() is -1 with nothing chosen, which becomes the first filter.
        model_.SetFilter(static_cast<size_t>(std::max(0, types_->value())));
        Fill();
    }

    // Acts on entry line (1-based): a folder or drive opens, a file gives
    // its name, and saves when save is set.
    void Activate(int line, bool save)
    {
        if (line < 1 || line > static_cast<int>(model_.Entries().size()))
            return;
        FileDialogModel::Decision d = model_.Activate(static_cast<size_t>(line - 1));
        if (d.outcome == FileDialogModel::Outcome::kOpenFolder) {
            Fill();
            return;
        }
        if (d.outcome == FileDialogModel::Outcome::kAccept) {
            // Only kAccept fills the name; other outcomes leave the view as it is.
            name_->value(d.drivePath.c_str());
            if (save)
                OnSave();
        }
    }

    // A click on a file takes its name; a double click on a folder opens
    // it, on a file saves. Enter goes to OnSave.
    void OnList()
    {
        const int line = list_->value();
        if (line < 1 || line > static_cast<int>(model_.Entries().size()))
            return;
        // Only mouse presses and releases count as double clicks, so selecting with the keys never
        // opens or saves.
        const bool doubleClick = (Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE) && Fl::event_clicks() > 0;
        const bool file = model_.Entries().KindAt(static_cast<size_t>(line - 1)) == ListBoxItem::kFile;
        if (file) {
            Activate(line, doubleClick);
            return;
        }
        if (doubleClick) {
            // Clearing the count keeps the first click in the refilled list from counting as a
            // second one.
            Fl::event_clicks(0);
            Activate(line, false);
        }
    }

    void OnSave()
    {
        // Enter on a folder in the list opens it.
        const int line = list_->value();
        // Enter while the list has focus on a folder or drive opens it instead of saving.
        if (Fl::focus() == list_ && line >= 1 && line <= static_cast<int>(model_.Entries().size()) &&
            model_.Entries().KindAt(static_cast<size_t>(line - 1)) != ListBoxItem::kFile) {
            Activate(line, false);
            return;
        }
        const std::string typed = name_->value();
        // Otherwise the typed name goes to the model; kNothing leaves the dialog as it is.
        FileDialogModel::Decision d = model_.Enter(typed);
        if (d.outcome == FileDialogModel::Outcome::kNothing)
            return;
        if (d.outcome == FileDialogModel::Outcome::kOpenFolder) {
            name_->value("");
            Fill();
            return;
        }
        // The caller reads the name again in the same folder, and says what
        // is wrong with it, if anything.
        result_ = typed;
        // Any other outcome accepts the name exactly as typed.
        accepted_ = done_ = true;
    }

    void OnCancel() { done_ = true; }

    // Each trampoline casts the user data back to the SaveWindow registered in the constructor.
    static void ListTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnList(); }
    static void SaveTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnSave(); }
    static void CancelTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnCancel(); }
    static void TypeTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnType(); }

    const FileChooserRequest& request_;
    FileDialogModel& model_;
    std::unique_ptr<Fl_Double_Window> win_;
    std::unique_ptr<FltkBoxModel> boxModel_;   // before the widgets go
    HWND listModel_ = nullptr;
    // The widgets are owned and deleted by win_.
    FltkTextInput* folder_ = nullptr;
    FltkTextBrowser* list_ = nullptr;
    FltkTextInput* name_ = nullptr;
    Fl_Return_Button* save_ = nullptr;
    Fl_Choice* types_ = nullptr;
    Fl_Button* cancel_ = nullptr;
    std::string result_;
    bool done_ = false;
    bool accepted_ = false;
};

}   // namespace

bool FltkSaveDialog::Run(const FileChooserRequest& request, std::string* chosen, DisplayHost& host)
{
    // Without a model nothing is shown and it reads as cancelled.
    if (!request.model)
        return false;
    SaveWindow window(request, *request.model);
    return window.Run(chosen, host);
}
