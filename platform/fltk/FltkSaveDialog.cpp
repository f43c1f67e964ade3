#include "platform/fltk/FltkSaveDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>

#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DriveMap.h"

namespace {

constexpr int kWidthPixels = 440;
constexpr int kHeightPixels = 330;
constexpr int kMarginPixels = 10;
constexpr int kRowPixels = 24;
constexpr int kLabelPixels = 90;
constexpr int kButtonWidthPixels = 80;

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Parent(const std::string& dir)
{
    size_t slash = dir.rfind('/');
    return (slash == std::string::npos || slash == 0) ? "/" : dir.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name)
{
    return dir + (dir.empty() || dir.back() != '/' ? "/" : "") + name;
}

bool LooksLikeDrivePath(const std::string& s)
{
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

class SaveWindow {
public:
    SaveWindow(const FileChooserRequest& r) : request_(r), directory_(r.directory.empty() ? "/" : r.directory)
    {
        const int fontPx = DialogFontPixels();
        win_ = std::make_unique<Fl_Double_Window>(kWidthPixels, kHeightPixels);
        win_->copy_label(r.title.c_str());
        win_->color(FaceColor());
        win_->callback(CancelTrampoline, this);
        int y = kMarginPixels;
        folder_ = new Fl_Output(kMarginPixels + kLabelPixels, y, kWidthPixels - 2 * kMarginPixels - kLabelPixels,
                                kRowPixels, "Save in:");
        folder_->visible_focus(0);
        y += kRowPixels + kMarginPixels;
        const int listH = kHeightPixels - y - 3 * kRowPixels - 3 * kMarginPixels;
        list_ = new Fl_Hold_Browser(kMarginPixels, y, kWidthPixels - 2 * kMarginPixels, listH);
        list_->callback(ListTrampoline, this);
        list_->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY);
        y += listH + kMarginPixels;
        name_ = new Fl_Input(kMarginPixels + kLabelPixels, y,
                             kWidthPixels - 3 * kMarginPixels - kLabelPixels - kButtonWidthPixels, kRowPixels,
                             "File &name:");
        name_->value(r.fileName.c_str());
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
            types_->replace(types_->size() - 2, Trim(f.name).c_str());
        }
        if (r.filters.empty())
            types_->add("*");
        types_->value(0);
        types_->callback(TypeTrampoline, this);
        cancel_ = new Fl_Button(kWidthPixels - kMarginPixels - kButtonWidthPixels, y, kButtonWidthPixels,
                                kRowPixels, "Cancel");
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
        Fill();
    }

    bool Run(std::string* chosen, const std::function<void(const std::function<bool()>&)>& modalLoop)
    {
        HWND owner = request_.owner;
        auto* ownerWindow = owner && IsWindow(owner) ? dynamic_cast<FltkDialogWindow*>(owner->view) : nullptr;
        if (ownerWindow && ownerWindow->shown())
            win_->position(ownerWindow->x() + 20, ownerWindow->y() + 20);
        else
            win_->position((Fl::w() - kWidthPixels) / 2, (Fl::h() - kHeightPixels) / 2);
        RunOwnedModal(win_.get(), owner, name_, modalLoop, [&] { return done_; },
                      [&] { name_->position(name_->size(), 0); });   // the whole name selected
        if (!accepted_)
            return false;
        *chosen = result_;
        return true;
    }

private:
    std::string Pattern() const
    {
        int i = types_->value();
        if (i < 0 || i >= static_cast<int>(request_.filters.size()))
            return "*";
        return FltkSaveDialog::FltkPattern(request_.filters[static_cast<size_t>(i)].pattern);
    }

    // Lists the folder: "[..]" unless at the root, "[name]" for folders,
    // then the files that match, each part sorted without regard to case.
    void Fill()
    {
        auto shown = DriveMap::Current().ToDrivePath(directory_);
        folder_->value(shown ? shown->c_str() : directory_.c_str());
        list_->clear();
        entries_.clear();
        std::vector<std::string> dirs, files;
        std::error_code ec;
        const std::string pattern = Pattern();
        for (auto it = std::filesystem::directory_iterator(directory_, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            std::error_code e2;
            if (it->is_directory(e2))
                dirs.push_back(name);
            else if (fl_filename_match(name.c_str(), pattern.c_str()))
                files.push_back(name);
        }
        auto byLower = [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); };
        std::sort(dirs.begin(), dirs.end(), byLower);
        std::sort(files.begin(), files.end(), byLower);
        if (directory_ != "/")
            Add("[..]", Entry{true, ".."});
        for (const std::string& d : dirs)
            Add("[" + d + "]", Entry{true, d});
        for (const std::string& f : files)
            Add(f, Entry{false, f});
    }

    struct Entry {
        bool folder;
        std::string name;
    };

    void Add(const std::string& text, Entry e)
    {
        // "@." stops FLTK reading formatting codes from the name.
        list_->add(("@." + text).c_str());
        entries_.push_back(std::move(e));
    }

    void Open(const std::string& dir)
    {
        directory_ = dir;
        Fill();
    }

    // A click on a file takes its name; a double click on a folder opens
    // it, on a file saves. Enter goes to OnSave.
    void OnList()
    {
        const int line = list_->value();
        if (line < 1 || line > static_cast<int>(entries_.size()))
            return;
        const Entry e = entries_[static_cast<size_t>(line - 1)];
        const bool doubleClick =
            (Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE) && Fl::event_clicks() > 0;
        if (!e.folder) {
            name_->value(e.name.c_str());
            if (doubleClick)
                OnSave();
            return;
        }
        if (doubleClick) {
            Fl::event_clicks(0);
            Open(e.name == ".." ? Parent(directory_) : Join(directory_, e.name));
        }
    }

    void OnSave()
    {
        // Enter on a folder in the list opens it.
        const int line = list_->value();
        if (Fl::focus() == list_ && line >= 1 && line <= static_cast<int>(entries_.size()) &&
            entries_[static_cast<size_t>(line - 1)].folder) {
            const Entry& e = entries_[static_cast<size_t>(line - 1)];
            Open(e.name == ".." ? Parent(directory_) : Join(directory_, e.name));
            return;
        }
        std::string typed = name_->value();
        if (typed.empty())
            return;
        std::string path;
        if (typed[0] == '/') {
            path = typed;
        } else if (LooksLikeDrivePath(typed)) {
            auto posix = DriveMap::Current().ToPosix(typed);
            if (posix && IsDirectory(*posix)) {
                name_->value("");
                Open(*posix);
                return;
            }
            // Handed on as typed: the caller reads the drive path.
            result_ = Join(directory_, typed);
            accepted_ = done_ = true;
            return;
        } else {
            path = Join(directory_, typed);
        }
        if (IsDirectory(path)) {
            name_->value("");
            std::error_code ec;
            auto canonical = std::filesystem::weakly_canonical(path, ec);
            Open(ec ? path : canonical.string());
            return;
        }
        result_ = path;
        accepted_ = done_ = true;
    }

    void OnCancel() { done_ = true; }

    static void ListTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnList(); }
    static void SaveTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnSave(); }
    static void CancelTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->OnCancel(); }
    static void TypeTrampoline(Fl_Widget*, void* self) { static_cast<SaveWindow*>(self)->Fill(); }

    const FileChooserRequest& request_;
    std::string directory_;
    std::unique_ptr<Fl_Double_Window> win_;
    Fl_Output* folder_ = nullptr;
    Fl_Hold_Browser* list_ = nullptr;
    Fl_Input* name_ = nullptr;
    Fl_Return_Button* save_ = nullptr;
    Fl_Choice* types_ = nullptr;
    Fl_Button* cancel_ = nullptr;
    std::vector<Entry> entries_;
    std::string result_;
    bool done_ = false;
    bool accepted_ = false;
};

} // namespace

std::string FltkSaveDialog::FltkPattern(const std::string& pattern)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : pattern + ";") {
        if (c == ';') {
            std::string p = Trim(cur);
            if (p == "*.*")
                p = "*";
            if (!p.empty())
                parts.push_back(p);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (parts.empty())
        return "*";
    if (parts.size() == 1)
        return parts[0];
    std::string out = "{";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "," : "") + parts[i];
    return out + "}";
}

bool FltkSaveDialog::Run(const FileChooserRequest& request, std::string* chosen,
                         const std::function<void(const std::function<bool()>&)>& modalLoop)
{
    SaveWindow window(request);
    return window.Run(chosen, modalLoop);
}
