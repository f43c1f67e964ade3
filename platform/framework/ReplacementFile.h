// A new version of a file, written to a temporary file beside it and put in
// its place only when complete, so that a write that fails half way leaves
// the old file exactly as it was. A path that is a symbolic link is written
// through to the file it names (the link stays a link); a file replaced keeps
// its permission bits. Private to platform/framework (CFile). Any thread,
// one object per thread.
#pragma once

#include <sys/types.h>

#include <string>

class ReplacementFile {
public:
    ReplacementFile() = default;
    // Abandons a file that was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for posixPath. 0, or the errno: an existing
    // file that is not a regular file is refused (EISDIR, EINVAL), and so is
    // one that could not be opened for writing (EACCES, ...).
    int Begin(const std::string& posixPath);
    // The temporary file, open for writing; -1 before Begin.
    int Fd() const { return m_fd; }
    // Whether the file to replace exists, and its identity.
    bool TargetExists() const { return m_exists; }
    dev_t TargetDevice() const { return m_dev; }
    ino_t TargetInode() const { return m_ino; }

    // Flushes the bytes to the medium and renames the temporary file over
    // the target. 0, or the errno; on failure the target is untouched and
    // the temporary file is gone.
    int Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

private:
    int m_fd = -1;
    std::string m_tempPath;
    std::string m_targetPath;
    bool m_exists = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};
