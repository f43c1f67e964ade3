/*
 * Turns a drive path or a relative name into a directory on the host. A relative name is first
 * joined to the current directory's drive path, and a path that climbs above its drive's root is
 * refused. Whatever remains is mapped through DriveMap to a POSIX path for mkdir.
 */
#include "platform/winapi/MakeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi/DriveMap.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the part after "x:" ever goes above the drive's root.
bool ClimbsOut(const std::string& rest)
{
    // Each named part goes one level down and each ".." one level up, while empty parts from
    // repeated separators and "." change nothing. For "\a\..\.." the depth goes 1, 0, -1, so that
    // path climbs out.
    int depth = 0;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i]))
            ++i;
        size_t start = i;
        while (i < rest.size() && !IsSeparator(rest[i]))
            ++i;
        std::string part = rest.substr(start, i - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else {
            ++depth;
        }
    }
    return false;
}

bool HasDrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

// A relative name is relative to the current directory, as a drive path.
std::optional<std::string> AsDrivePath(const std::string& name)
{
    if (HasDrive(name))
        return name;
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size()))
        return std::nullopt;
    auto here = DriveMap::Current().ToDrivePath(cwd.data());
    if (!here)
        return std::nullopt;
    // A leading separator keeps only the "x:" of the current drive path: with "c:\samples"
    // current, "\new" gives "c:\new".
    if (!name.empty() && IsSeparator(name[0]))
        return here->substr(0, 2) + name;   // "\x": the root of the current drive
    // Otherwise the name is joined with one backslash, so "c:\samples" and "new" give
    // "c:\samples\new".
    return *here + (IsSeparator(here->back()) ? "" : "\\") + name;
}

}   // namespace

int _mkdir(const char* dirname)
{
    // A null name is treated as empty and fails with ENOENT.
    std::string name = dirname ? dirname : "";
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::optional<std::string> drivePath = AsDrivePath(name);
    if (!drivePath) {
        errno = ENOENT;
        return -1;
    }
    // The check runs on the drive path without its "x:" and before any mapping, so a refused path
    // never reaches the file system.
    if (ClimbsOut(drivePath->substr(2))) {
        errno = EACCES;
        return -1;
    }
    std::optional<std::string> posix = DriveMap::Current().ToPosix(*drivePath);
    if (!posix) {
        errno = ENOENT;
        return -1;
    }
    // On failure, errno is left as mkdir set it (EEXIST and the like), and the 0777 mode is
    // narrowed by the process's umask.
    return mkdir(posix->c_str(), 0777) == 0 ? 0 : -1;
}
