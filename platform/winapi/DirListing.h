// The directory service behind LB_DIR: what one pass with given attributes
// and a drive-path file spec lists. Pure file-system work, no window.
#pragma once

#include <string>
#include <string_view>

#include "platform/winapi/DirSnapshot.h"
#include "platform/winapi/ListBoxItems.h"
#include "platform/winapi/WinTypes.h"

// One LB_DIR pass, appended to items as pending entries with the texts the
// list shows ("[-c-]", "[..]", "[name]", "name"). attrs: DDL_DRIVES adds
// every drive (the drive map reads the mounts again first), DDL_DIRECTORY
// the subdirectories matching the pattern and, below a drive root, the
// parent entry (also when the folder cannot be read: it is the way out),
// and without DDL_EXCLUSIVE the regular files matching the pattern ("*.wav"
// matches case-insensitively). Names that start with "." are hidden: listed
// only with DDL_HIDDEN. Entries come
// unsorted. Returns 0, or the errno why the folder could not be read, in
// which case nothing of the folder's own is added.
//
// snapshot carries one read of the folder from one pass to the next: a
// pass reuses it when it still holds the same folder unchanged (and then
// empties it), or else reads the folder into it. Keep one per listing.
int ListDirectory(UINT attrs, const std::string& driveSpec, ListBoxItems& items, DirSnapshot& snapshot);

// Wildcard match with '*' and '?', case-insensitive; "*.*" matches every name.
bool MatchesPattern(std::string_view pattern, std::string_view name);
