// _mkdir of the C runtime, on drive paths. UI thread.
#pragma once

// Creates one directory: "c:\samples\new", or a name relative to the
// process's current directory. No parent is created and nothing is trimmed.
// A path that climbs above its drive's root with ".." is refused. 0 on
// success; -1 with errno set on failure (EEXIST, ENOENT, EACCES, ...).
int _mkdir(const char* dirname);
