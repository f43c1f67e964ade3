// What the Save dialog does, apart from drawing it: the filter string split
// into its entries, the folder shown and its listing (drives, folders and
// the files the chosen filter matches, by the same listing service and
// patterns as the program's list), moving between folders, where it starts,
// and the reading of a typed name (a bare name in the folder shown, a drive
// path, a POSIX path; a folder named like a drive is just a folder) into a
// drive path: the default extension added, an existing file to be
// confirmed, a name that cannot be a drive path refused. No display needed.
// UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/ListBoxItems.h"
#include "platform/winapi/WinTypes.h"

struct FileFilter {
    std::string name;      // as given, blanks included: "Wave Files "
    std::string pattern;   // as given: " *.wav "
};

class FileDialogModel {
public:
    enum class Outcome {
        kAccept,         // drivePath is the answer
        kAskOverwrite,   // accept only when the user agrees to question
        kRefuse,         // show message; the dialog stays open
        kOpenFolder,     // the name was a folder: it is shown now
        kNothing,        // nothing typed
    };
    struct Decision {
        Outcome outcome = Outcome::kRefuse;
        std::string drivePath;
        std::string question;
        std::string message;
    };

    // defExt without a dot ("wav") or empty; flags are OFN_ flags. Starts
    // in StartFolder().
    FileDialogModel(std::string defExt, std::string fileName, DWORD flags, const char* filter);

    // "name|pattern|name|pattern||": pairs up to the first empty name or the
    // end; a name without a pattern is dropped.
    static std::vector<FileFilter> ParseFilter(const char* filter);

    const std::vector<FileFilter>& Filters() const { return m_filters; }
    const std::string& InitialName() const { return m_fileName; }

    // The folder shown, as a POSIX path and as a drive path ("c:\tmp\").
    const std::string& Folder() const { return m_folder; }
    std::string FolderText() const;
    // Shows posixFolder (and lists it); false, and no change, when it is no
    // folder or cannot be written as a drive path.
    bool SetFolder(const std::string& posixFolder);
    // The filter whose pattern lists the files; lists again.
    void SetFilter(size_t index);
    size_t FilterIndex() const { return m_filter; }

    // The listing of the folder shown, sorted as the program's list: drives
    // "[-c-]", "[..]", folders "[name]", files. Made by SetFolder,
    // SetFilter and List.
    const ListBoxItems& Entries() const { return m_entries; }
    void List();
    // Double click (or Enter) on entry i: a drive, "[..]" or a folder is
    // opened (kOpenFolder); a file gives its name in drivePath (kAccept).
    Decision Activate(size_t index);

    // What the typed name means, without acting on it.
    Decision Examine(const std::string& typed) const;
    // Examine, and a folder is opened.
    Decision Enter(const std::string& typed);

    // The name with the default extension when its last part has none.
    std::string WithDefaultExtension(const std::string& drivePath) const;

    // Where a dialog starts: the folder of the last Save To of this run
    // whose file was written, else the user's home folder (else c:\).
    static std::string StartFolder();
    // The dialog gave posixPath to the program; a file written there later
    // (NoteWritten) makes its folder the next start.
    static void NoteChosen(const std::string& posixPath);
    static void NoteWritten(const std::string& posixPath);
    // Forgets both, for tests.
    static void ForgetSaves();

private:
    std::string m_defExt;
    std::string m_fileName;
    DWORD m_flags;
    std::vector<FileFilter> m_filters;
    size_t m_filter = 0;
    std::string m_folder;
    ListBoxItems m_entries;
};
