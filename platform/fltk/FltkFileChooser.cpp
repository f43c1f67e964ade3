/*
 * Runs FLTK's Fl_File_Chooser in create mode as a modal save dialog. The program's filters are
 * rewritten into FLTK's tab-separated "Name (pattern)" text, and a starting file name is joined to
 * the directory. The owner is disabled while the caller's modalLoop runs events until the chooser
 * is hidden. A relative result is made absolute with the chooser's directory, or with the
 * request's directory when the chooser reports none.
 */
#include "platform/fltk/FltkFileChooser.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>

#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/Window.h"

namespace {

// Strips only spaces at both ends; a string of nothing but spaces gives an empty string.
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// FLTK's pattern for one of the old system's: "*.*" means every file there,
// and ";" separates alternatives.
std::string FltkPattern(const std::string& pattern)
{
    std::vector<std::string> parts;
    std::string cur;
    // The appended ';' sends the last part through the same branch as the others.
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
    // Example: " *.txt ; *.*" gives "{*.txt,*}", and an empty or all-blank pattern gives "*".
    if (parts.empty())
        return "*";
    if (parts.size() == 1)
        return parts[0];
    std::string out = "{";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "," : "") + parts[i];
    return out + "}";
}

// Looks the chooser's window up by its label and returns the first match in FLTK's window list, or
// null.
Fl_Window* WindowTitled(const std::string& title)
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->label() && title == w->label())
            return w;
    return nullptr;
}

} // namespace

std::string FltkFileChooser::FltkFilter(const std::vector<FileFilter>& filters)
{
    std::string out;
    for (const FileFilter& f : filters) {
        if (!out.empty())
            out += '\t';
        out += Trim(f.name) + " (" + FltkPattern(f.pattern) + ")";
    }
    // With no filters at all, FLTK still gets a pattern that shows every file.
    return out.empty() ? "*" : out;
}

bool FltkFileChooser::Run(const FileChooserRequest& request, std::string* chosen,
                          const std::function<void(const std::function<bool()>&)>& modalLoop)
{
    const std::string filter = FltkFilter(request.filters);
    Fl_File_Chooser chooser(request.directory.c_str(), filter.c_str(), Fl_File_Chooser::CREATE,
                            request.title.c_str());
    // The preview would read every file the user points at.
    chooser.preview(0);
    if (!request.fileName.empty()) {
        std::string start = request.directory;
        if (start.empty() || start.back() != '/')
            start += '/';
        chooser.value((start + request.fileName).c_str());
    }
    HWND owner = request.owner;
    // Only an owner that was enabled is disabled and later re-enabled, so an owner that was
    // already disabled stays that way.
    const bool disableOwner = owner && IsWindow(owner) && owner->enabled;
    if (disableOwner)
        EnableWindow(owner, FALSE);
    chooser.show();
    Fl_Window* window = WindowTitled(request.title);
    bool activated = false;
    // Activation is tried on each pass until ActivateWindow reports success. The loop ends once
    // the chooser is no longer shown.
    modalLoop([&] {
        if (!activated && window)
            activated = ActivateWindow(window);
        return !chooser.shown();
    });
    // The owner may have been destroyed while the loop ran.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    // No selection, or an empty value, counts as cancelled.
    const char* value = chooser.count() > 0 ? chooser.value() : nullptr;
    if (!value || !*value)
        return false;
    std::string v = value;
    // A relative value is joined to the directory: "notes.txt" in "/tmp" becomes "/tmp/notes.txt".
    if (v[0] != '/') {
        std::string dir = chooser.directory() ? chooser.directory() : request.directory;
        v = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + v;
    }
    *chosen = v;
    return true;
}
