// What the Save dialog decides, apart from drawing it: the filter string
// split into its entries, the name it proposes, and what becomes of the
// path the user chose (the default extension added, an existing file to be
// confirmed, a name that cannot be a drive path refused). No display
// needed. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"

struct FileFilter {
    std::string name;      // as given, blanks included: "Wave Files "
    std::string pattern;   // as given: " *.wav "
};

class FileDialogModel {
public:
    enum class Outcome {
        kAccept,            // drivePath is the answer
        kAskOverwrite,      // accept only when the user agrees to question
        kRefuse,            // show message; the dialog stays open
    };
    struct Decision {
        Outcome outcome = Outcome::kRefuse;
        std::string drivePath;
        std::string question;
        std::string message;
    };

    // defExt without a dot ("wav") or empty; flags are OFN_ flags.
    FileDialogModel(std::string defExt, std::string fileName, DWORD flags, const char* filter);

    // "name|pattern|name|pattern||": pairs up to the first empty name or the
    // end; a name without a pattern is dropped.
    static std::vector<FileFilter> ParseFilter(const char* filter);

    const std::vector<FileFilter>& Filters() const { return m_filters; }
    const std::string& InitialName() const { return m_fileName; }

    // chosen: what the chooser returned, an absolute POSIX path, whose name
    // part may be a drive path the user typed ("/home/ann/c:\x\copy").
    Decision Examine(const std::string& chosen) const;

    // The name with the default extension when its last part has none.
    std::string WithDefaultExtension(const std::string& drivePath) const;

private:
    std::string m_defExt;
    std::string m_fileName;
    DWORD m_flags;
    std::vector<FileFilter> m_filters;
};
