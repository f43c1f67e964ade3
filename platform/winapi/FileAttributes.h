// GetFileAttributesA on drive paths: what a name is, through the drive map.
#pragma once

#include "platform/winapi/WinTypes.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x0020;

// The attributes of the file or folder at drivePath (symbolic links
// followed): FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_ARCHIVE
// for anything else; INVALID_FILE_ATTRIBUTES, with the cause for
// GetLastError, when there is nothing there or it cannot be reached.
DWORD GetFileAttributesA(LPCSTR drivePath);
