/*
 * Translates between drive paths and POSIX paths through a table of letters and root folders. The
 * table lives in one process-wide map, which Current creates on first use and Install or
 * InstallMounts replace. A map built from a mount source starts with c: at "/" and rebuilds its
 * table on each Refresh. It keeps every mount it has lettered in m_given, so a letter keeps its
 * meaning for the run. Both translations normalise the path by text before joining it, and they
 * record the drive path in a short recent list shared by every map. The table is guarded by
 * m_lock, and the recent list has a lock of its own.
 */
#include "platform/winapi/DriveMap.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Holds the installed map; Install and InstallMounts replace it, and Current fills it on first
// use.
std::unique_ptr<DriveMap>& Slot()
{
    static std::unique_ptr<DriveMap> slot;
    return slot;
}

// Enough for a box shown after a few more translations: a copy opens two
// files, an open fails, then the box comes.
constexpr size_t kRecentPaths = 16;

// The recent drive paths carry their own lock, because the list outlives any one map and m_lock
// guards only a map's table.
struct Recent {
    std::mutex lock;
    std::vector<std::string> paths;   // the latest first
};

Recent& TheRecent()
{
    static Recent recent;
    return recent;
}

// Moves drivePath to the front. An entry already present is taken out first, so each path appears
// once; otherwise the oldest is dropped when all 16 places are full. E.g. [b, a] noting a gives
// [a, b].
void NoteTranslated(const std::string& drivePath)
{
    Recent& r = TheRecent();
    std::lock_guard<std::mutex> g(r.lock);
    auto found = std::find(r.paths.begin(), r.paths.end(), drivePath);
    if (found != r.paths.end())
        r.paths.erase(found);
    else if (r.paths.size() == kRecentPaths)
        r.paths.pop_back();
    r.paths.insert(r.paths.begin(), drivePath);
}

void SortByLetter(std::vector<Drive>& drives)
{
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

// /proc/mounts escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
            // Three octal digits make one byte: \040 gives 0*64 + 4*8 + 0 = 32, a blank. A
            // backslash without three digits after it is kept as it stands.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool UnderMediaFolder(const std::string& path)
{
    static const char* const kPrefixes[] = {"/media/", "/run/media/", "/mnt/"};
    for (const char* p : kPrefixes) {
        std::string prefix(p);
        // The path must be longer than the prefix, so a bare "/media/" is never a medium itself.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// The names of a path's folders and file, as the old system resolved them:
// by text, "." dropped, ".." taking back the name before it (and nothing at
// the root), repeated separators read as one. *folder tells whether the path
// ends in a separator, "." or "..": it names a folder.
std::vector<std::string> NormalSegments(const std::string& path, const char* separators, bool* folder)
{
    std::vector<std::string> segments;
    *folder = false;
    size_t start = 0;
    // start may reach path.size(), so a trailing separator yields one last empty segment that
    // marks the path a folder; an empty path is a folder too.
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        const bool last = end == path.size();
        // E.g. "a/../../b" gives {b}: the second ".." finds nothing to take back.
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (last) {
            *folder = segment.empty() || segment == "." || segment == "..";
            break;
        }
        start = end + 1;
    }
    return segments;
}

std::string Joined(const std::vector<std::string>& segments, char separator, bool folder)
{
    std::string out;
    // Each segment gets a leading separator, so {a, b} gives "/a/b". A folder gets a trailing one
    // ("/a/b/"), and no segments give the bare separator.
    for (const std::string& s : segments) {
        out += separator;
        out += s;
    }
    if (folder || out.empty())
        out += separator;
    return out;
}

}   // namespace

DriveMap::DriveMap(std::vector<Drive> drives) : m_drives(std::move(drives))
{
    // Letters are folded to lower case and trailing '/' is cut, so a root given as "/" becomes "",
    // as Drive's root needs.
    for (Drive& d : m_drives) {
        d.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(d.letter)));
        while (!d.root.empty() && d.root.back() == '/')
            d.root.pop_back();
    }
    SortByLetter(m_drives);
}

// c: alone stands until Refresh, run here, adds the mounts.
DriveMap::DriveMap(MountSource source) : m_drives{{'c', ""}}, m_source(std::move(source)) { Refresh(); }

DriveMap& DriveMap::Current()
{
    auto& slot = Slot();
    if (!slot)
        slot.reset(new DriveMap(MountSource(MediaMounts)));
    return *slot;
}

void DriveMap::Install(std::vector<Drive> drives) { Slot().reset(new DriveMap(std::move(drives))); }

void DriveMap::InstallMounts(MountSource source) { Slot().reset(new DriveMap(std::move(source))); }

void DriveMap::Refresh()
{
    // A fixed table has no source and never changes here.
    if (!m_source)
        return;
    // The source is called before m_lock is taken, so a slow source holds up no Find or
    // translation.
    std::vector<std::string> mounts = m_source();
    // Trailing '/' is cut, keeping a lone "/", and duplicates are removed, so "/media/usb/" and
    // "/media/usb" count as one mount.
    for (std::string& m : mounts)
        while (m.size() > 1 && m.back() == '/')
            m.pop_back();
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<Drive> drives{{'c', ""}};
    for (const std::string& m : mounts) {
        // Relative paths, the root itself (c: already stands for it) and paths holding a backslash
        // get no letter.
        if (m.empty() || m[0] != '/' || m == "/" || m.find('\\') != std::string::npos)
            continue;
        auto given = std::find_if(m_given.begin(), m_given.end(), [&](const Drive& d) { return d.root == m; });
        if (given == m_given.end()) {
            // A letter nobody has had in this run.
            const char next = static_cast<char>('d' + m_given.size());
            if (next > 'z')
                continue;
            m_given.push_back({next, m});
            given = m_given.end() - 1;
        }
        drives.push_back(*given);
    }
    // m_given is in order of first sight, so the new table is sorted before it replaces the old
    // one under the lock.
    SortByLetter(drives);
    m_drives = std::move(drives);
}

std::vector<Drive> DriveMap::Drives() const
{
    std::lock_guard<std::mutex> g(m_lock);
    // Returns a copy, which the caller may keep while Refresh replaces the table.
    return m_drives;
}

std::vector<Drive> DriveMap::SystemTable()
{
    // Rebuilt on each call, so letters follow path order now, not first sight, and may differ from
    // those of a mount-following map.
    std::vector<Drive> drives{{'c', ""}};
    std::vector<std::string> mounts = MediaMounts();
    std::sort(mounts.begin(), mounts.end());
    char letter = 'd';
    for (const std::string& m : mounts) {
        if (letter > 'z')
            break;
        if (m.find('\\') != std::string::npos)
            continue;
        drives.push_back({letter++, m});
    }
    return drives;
}

std::vector<std::string> DriveMap::MediaMounts()
{
    std::vector<std::string> mounts;
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, target;
        if (!(fields >> source >> target))
            continue;
        target = UnescapeMountField(target);
        // The octal escapes are undone first, so the test sees the real last component. A mount
        // point whose name ends in ':' or holds a separator is left out.
        if (UnderMediaFolder(target) && IsDriveName(target.substr(target.rfind('/') + 1)))
            mounts.push_back(target);
    }
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    return mounts;
}

std::optional<Drive> DriveMap::Find(char letter) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return FindLocked(letter);
}

std::optional<Drive> DriveMap::FindLocked(char letter) const
{
    // The letter is folded, so "C" finds c:.
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const Drive& d : m_drives)
        if (d.letter == l)
            return d;
    return std::nullopt;
}

bool DriveMap::IsDriveName(const std::string& name)
{
    if (name.empty() || name.back() == ':')
        return false;
    return name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
}

std::vector<std::string> DriveMap::RecentPaths()
{
    Recent& r = TheRecent();
    std::lock_guard<std::mutex> g(r.lock);
    return r.paths;
}

std::optional<std::string> DriveMap::ToPosix(const std::string& drivePath) const
{
    // Anything not starting with a letter and ':' is no drive path and is not noted.
    if (drivePath.size() < 2 || drivePath[1] != ':' || !std::isalpha(static_cast<unsigned char>(drivePath[0])))
        return std::nullopt;
    // Also when it fails: the box that says so names it.
    NoteTranslated(drivePath);
    const std::optional<Drive> drive = Find(drivePath[0]);
    if (!drive)
        return std::nullopt;
    const std::string rest = drivePath.substr(2);
    if (rest.empty())
        return drive->root.empty() ? "/" : drive->root;
    if (rest[0] != '\\' && rest[0] != '/')
        return std::nullopt;   // "c:x" is relative to a current folder we do not keep
    // Normalised first, so that ".." cannot climb out of the drive's folder.
    bool folder = false;
    // E.g. with d: at "/media/usb", "d:\x\..\..\etc" normalises to {etc} and gives
    // "/media/usb/etc": ".." stops at the drive's root.
    const std::vector<std::string> segments = NormalSegments(rest.substr(1), "\\/", &folder);
    return drive->root + Joined(segments, '/', folder);
}

std::optional<std::string> DriveMap::ToDrivePath(const std::string& posixPath) const
{
    if (posixPath.empty() || posixPath[0] != '/')
        return std::nullopt;
    bool folder = false;
    // The POSIX path is normalised the same way, so "/media/usb/./a" still matches the root
    // "/media/usb".
    const std::vector<std::string> segments = NormalSegments(posixPath.substr(1), "/", &folder);
    std::string path = Joined(segments, '/', folder);
    std::optional<Drive> best;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const Drive& d : m_drives) {
            const std::string& r = d.root;
            // A root matches only at a component boundary, so "/media/usb" is no prefix of
            // "/media/usb2/a". The empty root of c: matches every path.
            bool prefix =
                r.empty() || (path.compare(0, r.size(), r) == 0 && (path.size() == r.size() || path[r.size()] == '/'));
            if (prefix && (!best || r.size() > best->root.size()))
                best = d;
        }
    }
    if (!best)
        return std::nullopt;
    // E.g. with d: at "/media/usb", "/media/usb/a" leaves "/a" and gives "d:\a"; the root itself
    // leaves "" and gives "d:\".
    std::string rest = path.substr(best->root.size());
    if (rest.find('\\') != std::string::npos)
        return std::nullopt;
    std::string out;
    out += best->letter;
    out += ':';
    if (rest.empty())
        rest = "/";
    for (char ch : rest)
        out += (ch == '/') ? '\\' : ch;
    // Only a successful translation is noted here, unlike in ToPosix.
    NoteTranslated(out);
    return out;
}
