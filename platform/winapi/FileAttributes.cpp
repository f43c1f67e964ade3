/*
 * Translates the drive path with the current map, then classifies what stat finds there.
 */
#include "platform/winapi/FileAttributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/winapi/DriveMap.h"
#include "platform/winapi/LastError.h"

DWORD GetFileAttributesA(LPCSTR drivePath)
{
    auto posix = DriveMap::Current().ToPosix(drivePath ? drivePath : "");
    // An untranslatable path (no drive, relative or null) reports ENOENT, as if nothing were
    // there.
    if (!posix) {
        SetLastError(ENOENT);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (stat(posix->c_str(), &st) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}
