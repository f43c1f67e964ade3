// The drive map: which POSIX folder each drive letter stands for, and the
// exact translation of drive paths ("c:\home\ann\x.wav") to POSIX paths and
// back. c: is "/" and further letters stand for mounted media, read again
// from the current mounts at every Refresh (each listing makes one): a
// medium mounted meanwhile gets a letter no other medium has had in this
// run, one removed is gone, and a letter never changes its meaning. A test
// installs a fixed table, or a mount source of its own. Translation and
// Refresh may run on any thread; installing belongs to start-up.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Drive {
    char letter;        // lower case, 'a'..'z'
    std::string root;   // absolute POSIX folder without a trailing '/', "" for "/"
};

// The mount points that can be drives, in any order.
using MountSource = std::function<std::vector<std::string>()>;

class DriveMap {
public:
    // The map used by the platform: the system's own until Install is called.
    static DriveMap& Current();
    // Replaces the current table with a fixed one (tests, test hosts).
    // Letters are kept sorted.
    static void Install(std::vector<Drive> drives);
    // Replaces the current map with one that follows source: c: at "/",
    // then the mount points as they come and go (see above).
    static void InstallMounts(MountSource source);
    // The system's mount points under /media, /run/media and /mnt.
    static std::vector<std::string> MediaMounts();
    // The system's table now: c: at "/", then the media mounts in path
    // order as d:, e:, ...
    static std::vector<Drive> SystemTable();

    // Reads the mounts again, for a map that follows them.
    void Refresh();

    std::vector<Drive> Drives() const;
    std::optional<Drive> Find(char letter) const;

    // "c:\a\b" -> "/a/b". Accepts "\" and "/" as separators and any case of
    // the letter. Fails for a relative path or an unknown drive.
    std::optional<std::string> ToPosix(const std::string& drivePath) const;
    // "/a/b" -> "c:\a\b"; the drive whose root is the longest prefix wins.
    // Fails when a component holds "\" (it could not be written back).
    std::optional<std::string> ToDrivePath(const std::string& posixPath) const;

    // True when the name can stand as one component of a drive path.
    static bool IsDriveName(const std::string& name);

    // The drive paths translated lately, either way, the latest first (a
    // few; each once). A path the program shows in a box has just been
    // through the map, so a box's display can tell where a path stands in
    // its text, names and all. Kept for the process, whichever map is
    // installed; any thread.
    static std::vector<std::string> RecentPaths();

private:
    explicit DriveMap(std::vector<Drive> drives);
    DriveMap(MountSource source);
    std::optional<Drive> FindLocked(char letter) const;

    mutable std::mutex m_lock;
    std::vector<Drive> m_drives;
    MountSource m_source;         // empty for a fixed table
    std::vector<Drive> m_given;   // every mount that had a letter in this run
};
