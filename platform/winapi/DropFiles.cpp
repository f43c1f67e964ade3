/*
 * Implements the drop handle as a heap-held list of drive paths. MakeDrop allocates it,
 * DragQueryFileA reads its count, lengths and copies, and DragFinish deletes it, so each handle
 * must be finished exactly once. DropDrivePaths turns a desktop text/uri-list into drive paths
 * through the current drive map, and FileUri turns a POSIX path into a URI. Whether a window takes
 * drops is a flag on the window itself.
 */
#include "platform/winapi/DropFiles.h"

#include <algorithm>
#include <cstring>

#include "platform/winapi/DriveMap.h"
#include "platform/winapi/Window.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "file:///a%20b" or "file://localhost/a" -> "/a b"; "" when it is no local file.
std::string PathOfUri(const std::string& line)
{
    // An absolute path, as a plain-text drop gives it, is taken as it stands.
    if (!line.empty() && line[0] == '/')
        return line;
    constexpr const char kScheme[] = "file://";
    if (line.compare(0, sizeof kScheme - 1, kScheme) != 0)
        return "";
    std::string rest = line.substr(sizeof kScheme - 1);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return "";
    const std::string host = rest.substr(0, slash);
    // Only an empty host or localhost names this machine; any other host gives "".
    if (!host.empty() && host != "localhost")
        return "";
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
        int hi, lo;
        // Only '%' followed by two hex digits is decoded: "%20" gives 2*16 + 0 = 32, a blank. A
        // lone or short '%' is kept.
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexValue(rest[i + 1])) >= 0 &&
            (lo = HexValue(rest[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A "%00" would put a NUL inside the path; such a line is refused.
    if (path.find('\0') != std::string::npos)
        return "";
    return path;
}

}   // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    if (IsWindow(hwnd))
        hwnd->acceptsFiles = accept != FALSE;
}

BOOL AcceptsDroppedFiles(HWND hwnd) { return IsWindow(hwnd) && hwnd->acceptsFiles ? TRUE : FALSE; }

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    if (!drop)
        return 0;
    if (index == kDragQueryCount)
        return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size())
        return 0;
    const std::string& file = drop->files[index];
    if (!buffer)
        return static_cast<UINT>(file.size());
    if (size == 0)
        return 0;
    // One byte is kept for the NUL. With size 4, "c:\abc" copies "c:\" and returns 3, so a short
    // buffer truncates rather than fails.
    const size_t n = std::min<size_t>(file.size(), size - 1);
    std::memcpy(buffer, file.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) { delete drop; }

HDROP MakeDrop(std::vector<std::string> drivePaths) { return new HDROP__{std::move(drivePaths)}; }

std::vector<std::string> DropDrivePaths(const std::string& uriList)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        // start moves past the '\n' before any line is skipped, so every line is visited once.
        start = end + 1;
        // A CRLF line end, as text/uri-list uses, loses its '\r'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string posix = PathOfUri(line);
        if (posix.empty())
            continue;
        // Trailing '/' is cut so a dropped folder names the folder itself; "/" stays.
        while (posix.size() > 1 && posix.back() == '/')
            posix.pop_back();
        // Paths ToDrivePath cannot translate are dropped without notice.
        if (auto drivePath = DriveMap::Current().ToDrivePath(posix))
            paths.push_back(*drivePath);
    }
    return paths;
}

std::string FileUri(const std::string& posixPath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : posixPath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // Each other byte becomes '%' and two upper-case hex digits: a blank (32) gives "%20".
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}
