// Any path through the drive map, both ways. A drive path never leaves its
// drive's folder, and a translated path comes back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/winapi/DriveMap.h"

namespace {

const DriveMap& Map()
{
    static const bool installed = [] {
        DriveMap::Install({{'c', "/srv/c"}, {'d', "/srv/c/media/d"}, {'e', "/mnt/e"}});
        return true;
    }();
    (void)installed;
    return DriveMap::Current();
}

// Under root, with no "." or ".." and no empty segment but a last one.
bool NormalInside(const std::string& path, const std::string& root)
{
    if (path == root)
        return true;
    if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() || path[root.size()] != '/')
        return false;
    size_t start = root.size() + 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// A folder may be written with or without its last separator.
std::string WithoutLastSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DriveMap& map = Map();
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (std::optional<std::string> posix = map.ToPosix(text)) {
        const std::optional<Drive> drive = map.Find(text[0]);
        if (!drive || !NormalInside(*posix, drive->root))
            __builtin_trap();
        std::optional<std::string> back = map.ToDrivePath(*posix);
        // Only a name holding a backslash cannot be written back.
        if (!back && posix->find('\\') == std::string::npos)
            __builtin_trap();
        if (back) {
            std::optional<std::string> again = map.ToPosix(*back);
            if (!again || WithoutLastSeparator(*again) != WithoutLastSeparator(*posix))
                __builtin_trap();
        }
    }
    if (std::optional<std::string> drivePath = map.ToDrivePath(text)) {
        std::optional<std::string> posix = map.ToPosix(*drivePath);
        if (!posix)
            __builtin_trap();
        std::optional<std::string> again = map.ToDrivePath(*posix);
        if (!again || *again != *drivePath)
            __builtin_trap();
    }
    return 0;
}
