#include "platform/framework/FileDialogModel.h"

#include <sys/stat.h>

#include <cctype>
#include <optional>

#include "platform/framework/CFileDialog.h"
#include "platform/winapi/DriveMap.h"

namespace {

bool IsDriveStart(const std::string& s, size_t at)
{
    return at + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[at])) && s[at + 1] == ':' &&
           (at + 2 == s.size() || s[at + 2] == '\\' || s[at + 2] == '/');
}

// A drive path the user typed into the name field: the chooser put its
// folder in front of it. A component "x:" cannot be a listed name, so the
// last one that starts like a drive begins what was typed.
std::optional<std::string> TypedDrivePath(const std::string& chosen)
{
    std::optional<std::string> found;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if ((i == 0 || chosen[i - 1] == '/') && IsDriveStart(chosen, i))
            found = chosen.substr(i);
    }
    if (found)
        for (char& c : *found)
            if (c == '/')
                c = '\\';
    return found;
}

bool IsDirectory(const std::string& posix)
{
    struct stat st;
    return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& posix)
{
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

} // namespace

FileDialogModel::FileDialogModel(std::string defExt, std::string fileName, DWORD flags, const char* filter)
    : m_defExt(std::move(defExt)), m_fileName(std::move(fileName)), m_flags(flags), m_filters(ParseFilter(filter))
{
}

std::vector<FileFilter> FileDialogModel::ParseFilter(const char* filter)
{
    std::vector<FileFilter> out;
    if (!filter)
        return out;
    std::vector<std::string> parts;
    std::string s(filter), cur;
    for (char c : s) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

std::string FileDialogModel::WithDefaultExtension(const std::string& drivePath) const
{
    if (m_defExt.empty())
        return drivePath;
    size_t slash = drivePath.find_last_of("\\/");
    std::string name = slash == std::string::npos ? drivePath : drivePath.substr(slash + 1);
    if (name.empty() || name.find('.') != std::string::npos)
        return drivePath;
    return drivePath + "." + m_defExt;
}

FileDialogModel::Decision FileDialogModel::Examine(const std::string& chosen) const
{
    Decision d;
    std::optional<std::string> drivePath = TypedDrivePath(chosen);
    if (!drivePath)
        drivePath = DriveMap::Current().ToDrivePath(chosen);
    if (!drivePath) {
        d.message = chosen + "\nThis name cannot be used: it is on no drive, or a part of it contains \\ or ends in :.";
        return d;
    }
    std::optional<std::string> asGiven = DriveMap::Current().ToPosix(*drivePath);
    if (drivePath->back() == '\\' || (asGiven && IsDirectory(*asGiven))) {
        d.message = *drivePath + "\nThis is a folder. Give the name of a file.";
        return d;
    }
    std::string withExt = WithDefaultExtension(*drivePath);
    std::optional<std::string> posix = DriveMap::Current().ToPosix(withExt);
    if (!posix) {
        d.message = withExt + "\nThere is no such drive.";
        return d;
    }
    if (IsDirectory(*posix)) {
        d.message = withExt + "\nThis is a folder. Give the name of a file.";
        return d;
    }
    d.drivePath = withExt;
    if ((m_flags & OFN_OVERWRITEPROMPT) && Exists(*posix)) {
        d.outcome = Outcome::kAskOverwrite;
        d.question = withExt + " already exists.\nDo you want to replace it?";
        return d;
    }
    d.outcome = Outcome::kAccept;
    return d;
}
