/*
 * Turns the Save dialog's input into listings and decisions without a display. The filter string
 * becomes FileFilter pairs, and the folder shown is kept as a POSIX path and rendered as a drive
 * path through DriveMap. List fills the entries in passes through ListDirectory. Activate and
 * Enter go through Examine, which resolves a typed name to a drive path and then accepts it, asks
 * before overwriting, opens a folder or refuses with a message; only Enter changes the folder. A
 * process-wide Saves record links NoteChosen and NoteWritten to StartFolder.
 */
#include "platform/framework/FileDialogModel.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/framework/CFileDialog.h"
#include "platform/winapi/DirListing.h"
#include "platform/winapi/DirSnapshot.h"
#include "platform/winapi/DriveMap.h"

namespace {

// Shared by every model of the run and reset only by ForgetSaves.
struct Saves {
    std::string chosen;   // POSIX path the dialog last gave out
    std::string folder;   // folder of the last one written
};

Saves& TheSaves()
{
    static Saves saves;
    return saves;
}

bool IsDirectory(const std::string& posix)
{
    struct stat st;
    return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& posix)
{
    // lstat, unlike the stat in IsDirectory, counts a dangling symbolic link as existing, so such
    // a link still brings up the overwrite question.
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

bool Showable(const std::string& posix)
{
    // A folder the dialog shows must also have a drive path, because FolderText and the listing
    // work on drive paths.
    return IsDirectory(posix) && DriveMap::Current().ToDrivePath(posix).has_value();
}

std::string Trim(const std::string& s)
{
    // Only blanks are trimmed: " *.wav " gives "*.wav", and a pattern made only of blanks gives
    // "", which List skips.
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string ParentOf(const std::string& posix)
{
    // "/home/u/a.wav" gives "/home/u", "/a.wav" gives "/", and a name without a slash gives ".".
    size_t slash = posix.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : posix.substr(0, slash);
}

bool StartsWithDrive(const std::string& s)
{
    // Only the letter and the colon are checked, so "d:" and "d:x" both qualify; the cast keeps
    // isalpha from seeing a negative char.
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

std::string LastName(const std::string& drivePath)
{
    // "c:\tmp\a.wav" gives "a.wav"; only backslashes split here, because Examine has already
    // turned slashes into backslashes.
    size_t cut = drivePath.find_last_of('\\');
    return cut == std::string::npos ? drivePath : drivePath.substr(cut + 1);
}

}   // namespace

FileDialogModel::FileDialogModel(std::string defExt, std::string fileName, DWORD flags, const char* filter)
    : m_defExt(std::move(defExt)), m_fileName(std::move(fileName)), m_flags(flags), m_filters(ParseFilter(filter))
{
    // The entries stay empty until List, SetFolder or SetFilter runs.
    m_folder = StartFolder();
}

std::vector<FileFilter> FileDialogModel::ParseFilter(const char* filter)
{
    std::vector<FileFilter> out;
    if (!filter)
        return out;
    std::vector<std::string> parts;
    std::string s(filter), cur;
    // Every '|' ends a part, even an empty one, while text after the last '|' becomes a part only
    // when it is not empty: "Wave|*.wav||" gives Wave, *.wav and "", which makes one filter.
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
    // Pairing stops at an empty name or when no pattern follows, so "A|*.a|B" drops B; an empty
    // pattern is still kept.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

std::string FileDialogModel::FolderText() const
{
    auto text = DriveMap::Current().ToDrivePath(m_folder);
    if (!text)
        return m_folder;
    // The trailing backslash lets callers append a name directly, so "c:\tmp" becomes "c:\tmp\"; a
    // folder with no drive path comes back as its POSIX path.
    if (text->back() != '\\')
        *text += '\\';
    return *text;
}

bool FileDialogModel::SetFolder(const std::string& posixFolder)
{
    if (!Showable(posixFolder))
        return false;
    m_folder = posixFolder;
    List();
    return true;
}

void FileDialogModel::SetFilter(size_t index)
{
    // The index is not checked here; List falls back to "*.*" when it is past the last filter.
    m_filter = index;
    List();
}

void FileDialogModel::List()
{
    m_entries.Clear();
    const std::string folder = FolderText();
    // One snapshot is handed to every pass of this listing.
    DirSnapshot snapshot;
    // The program's two passes: drives and folders, then the files.
    ListDirectory(DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY, folder + "*.*", m_entries, snapshot);
    std::string patterns = m_filter < m_filters.size() ? m_filters[m_filter].pattern : "*.*";
    size_t start = 0;
    for (;;) {
        size_t end = patterns.find(';', start);
        // " *.wav; *.aiff " yields "*.wav" and "*.aiff"; the empty pieces left by ";;" or a
        // trailing ';' are skipped.
        std::string p = Trim(patterns.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!p.empty())
            ListDirectory(DDL_ARCHIVE, folder + p, m_entries, snapshot);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Entries are committed once, after every pass has added its own.
    m_entries.Commit(true);
}

FileDialogModel::Decision FileDialogModel::Activate(size_t index)
{
    Decision d;
    // An index past the entries yields the default Decision: kRefuse with no message.
    if (index >= m_entries.size())
        return d;
    const ListBoxItem item = m_entries[index];
    if (item.kind == ListBoxItem::kFile) {
        d.outcome = Outcome::kAccept;
        d.drivePath = item.Decoded();
        return d;
    }
    // A drive gets a backslash so that it resolves to its root; drives and folders go through
    // Enter, so they are read against the folder shown, as a typed name would be, and the folder
    // changes.
    return Enter(item.kind == ListBoxItem::kDrive ? item.Decoded() + "\\" : item.Decoded());
}

FileDialogModel::Decision FileDialogModel::Examine(const std::string& typed) const
{
    Decision d;
    if (typed.empty()) {
        d.outcome = Outcome::kNothing;
        return d;
    }
    const DriveMap& map = DriveMap::Current();
    std::string drivePath;
    if (typed[0] == '/') {
        auto p = map.ToDrivePath(typed);
        if (!p) {
            d.message =
                typed + "\nThis name cannot be used: it is on no drive, or a part of it contains \\ or ends in :.";
            return d;
        }
        // A trailing '/' survives as a trailing backslash, so "/home/u/x/" that is not a folder is
        // refused as a folder name instead of being taken as a file.
        drivePath = *p + (typed.back() == '/' && p->back() != '\\' ? "\\" : "");
    } else if (StartsWithDrive(typed)) {
        // "d:" and "d:x" are taken from the drive's root.
        drivePath = typed.size() == 2                       ? typed + "\\"
                    : (typed[2] == '\\' || typed[2] == '/') ? typed
                                                            : typed.substr(0, 2) + "\\" + typed.substr(2);
    } else if (typed[0] == '\\') {
        // Keeps the drive letter and colon of the folder shown: with "c:\tmp\" shown, "\a.wav"
        // becomes "c:\a.wav".
        drivePath = FolderText().substr(0, 2) + typed;
    } else {
        // A bare name, or one with folders: in the folder shown, whatever
        // that folder is called.
        drivePath = FolderText() + typed;
    }
    // Slashes in drive and bare names become backslashes before mapping, so "d:/x/a" reads as
    // "d:\x\a".
    for (char& c : drivePath)
        if (c == '/')
            c = '\\';
    std::optional<std::string> asGiven = map.ToPosix(drivePath);
    // Each refusal leaves outcome at its default kRefuse and sets only message.
    if (!asGiven) {
        d.message = drivePath + "\nThere is no such drive.";
        return d;
    }
    // Folders are checked before the extension is added, so typing the name of an existing folder
    // opens it.
    if (IsDirectory(*asGiven)) {
        if (!Showable(*asGiven)) {
            d.message =
                drivePath + "\nThis name cannot be used: it is on no drive, or a part of it contains \\ or ends in :.";
            return d;
        }
        d.outcome = Outcome::kOpenFolder;
        d.drivePath = drivePath;
        return d;
    }
    if (drivePath.back() == '\\') {
        d.message = drivePath + "\nThis is a folder. Give the name of a file.";
        return d;
    }
    // The last part must pass DriveMap::IsDriveName, or the whole name is refused.
    if (!DriveMap::IsDriveName(LastName(drivePath))) {
        d.message =
            drivePath + "\nThis name cannot be used: it is on no drive, or a part of it contains \\ or ends in :.";
        return d;
    }
    // With default extension wav, "c:\tmp\a" becomes "c:\tmp\a.wav", which is mapped and checked
    // again because the new name may itself be a folder.
    std::string withExt = WithDefaultExtension(drivePath);
    std::optional<std::string> posix = map.ToPosix(withExt);
    if (!posix) {
        d.message = withExt + "\nThere is no such drive.";
        return d;
    }
    if (IsDirectory(*posix)) {
        d.message = withExt + "\nThis is a folder. Give the name of a file.";
        return d;
    }
    // drivePath is set before the overwrite check, so kAskOverwrite also carries the name to
    // accept.
    d.drivePath = withExt;
    if ((m_flags & OFN_OVERWRITEPROMPT) && Exists(*posix)) {
        d.outcome = Outcome::kAskOverwrite;
        d.question = withExt + " already exists.\nDo you want to replace it?";
        return d;
    }
    d.outcome = Outcome::kAccept;
    return d;
}

FileDialogModel::Decision FileDialogModel::Enter(const std::string& typed)
{
    Decision d = Examine(typed);
    if (d.outcome == Outcome::kOpenFolder) {
        auto posix = DriveMap::Current().ToPosix(d.drivePath);
        if (posix) {
            std::string folder = *posix;
            // Trailing slashes are stripped, keeping "/" itself, so Folder() holds a single form
            // for each folder.
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            SetFolder(folder);
        }
    }
    return d;
}

std::string FileDialogModel::WithDefaultExtension(const std::string& drivePath) const
{
    if (m_defExt.empty())
        return drivePath;
    size_t slash = drivePath.find_last_of("\\/");
    std::string name = slash == std::string::npos ? drivePath : drivePath.substr(slash + 1);
    // A dot anywhere in the last part, even a leading one, counts as an extension; an empty last
    // part, as in "c:\tmp\", is left unchanged.
    if (name.empty() || name.find('.') != std::string::npos)
        return drivePath;
    return drivePath + "." + m_defExt;
}

std::string FileDialogModel::StartFolder()
{
    const Saves& saves = TheSaves();
    // Each candidate must be Showable, and HOME is used only when it is an absolute path.
    if (!saves.folder.empty() && Showable(saves.folder))
        return saves.folder;
    const char* home = std::getenv("HOME");
    if (home && *home == '/' && Showable(home))
        return home;
    if (const passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir && Showable(pw->pw_dir))
            return pw->pw_dir;
    auto root = DriveMap::Current().ToPosix("c:\\");
    return root ? *root : std::string("/");
}

void FileDialogModel::NoteChosen(const std::string& posixPath) { TheSaves().chosen = posixPath; }

void FileDialogModel::NoteWritten(const std::string& posixPath)
{
    Saves& saves = TheSaves();
    // Only a write to exactly the path last given out moves the start folder; an empty chosen path
    // never matches.
    if (!saves.chosen.empty() && posixPath == saves.chosen)
        saves.folder = ParentOf(posixPath);
}

void FileDialogModel::ForgetSaves() { TheSaves() = Saves(); }
