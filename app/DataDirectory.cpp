/*
 * Find tries the executable's own folder, then ../share/brisola beside it, for the marker file.
 * Enter calls Find only when the current directory lacks that file. Every filesystem call reports
 * through an error_code instead of throwing.
 */
#include "app/DataDirectory.h"

#include <system_error>

#include "platform/winapi/Executable.h"

namespace fs = std::filesystem;

namespace {

bool HoldsMarker(const fs::path& dir)
{
    std::error_code ec;
    // Any error, such as a missing folder or no permission, counts as no marker.
    return fs::is_regular_file(dir / DataDirectory::kMarkerFileName, ec);
}

}   // namespace

fs::path DataDirectory::Find(const fs::path& exePath)
{
    const fs::path exeDir = exePath.parent_path();
    if (exeDir.empty())
        return {};
    for (const fs::path& candidate : {exeDir, exeDir / ".." / "share" / "brisola"}) {
        if (HoldsMarker(candidate))
            return candidate.lexically_normal();
    }
    return {};
}

fs::path DataDirectory::Enter()
{
    std::error_code ec;
    if (!HoldsMarker(".")) {
        const fs::path dir = Find(ExecutablePath());
        if (!dir.empty())
            fs::current_path(dir, ec);
    }
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path() : cwd;
}
