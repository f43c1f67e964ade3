// Files dropped on a window, as the old shell handed them over: a window
// that accepts files (DragAcceptFiles) is sent WM_DROPFILES with an HDROP,
// reads the drive paths from it with DragQueryFileA and frees it with
// DragFinish. The display makes the handle (MakeDrop) from the desktop's
// drop, its POSIX paths already translated to drive paths. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"

constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT kDragQueryCount = 0xFFFFFFFF;

struct HDROP__ {
    std::vector<std::string> files;   // drive paths
};
typedef HDROP__* HDROP;

// Whether hwnd (a top-level window) takes dropped files.
void DragAcceptFiles(HWND hwnd, BOOL accept);
BOOL AcceptsDroppedFiles(HWND hwnd);

// index kDragQueryCount: the number of files. Otherwise the length of file
// index in bytes, without its NUL, when buffer is null; else the file copied
// into buffer (size bytes at most, NUL included) and the bytes copied.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

// The display's side: a handle for these drive paths, freed by DragFinish.
HDROP MakeDrop(std::vector<std::string> drivePaths);
// The desktop's drop as the list of a text/uri-list (or of plain text):
// each line a file:// URI (percent-encoded bytes) or an absolute path;
// comments, other schemes and names no drive path can hold are left out.
std::vector<std::string> DropDrivePaths(const std::string& uriList);
// A POSIX path as a file:// URI: bytes outside the unreserved ones and "/"
// percent-encoded.
std::string FileUri(const std::string& posixPath);
