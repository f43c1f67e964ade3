// A new version of a file, written to a temporary file beside it and put in
// its place only when complete, so that a write that fails half way leaves
// the old file exactly as it was. A path that is a symbolic link is written
// through to the file it names (the link stays a link); a file replaced keeps
// its permission bits and, run as root, its owner, where the file system can
// keep them (FAT, exFAT, NTFS and many FUSE file systems cannot: that never
// cancels the write). Private to platform/framework (CFile). Any thread, one
// object per thread.
#pragma once

#include <sys/types.h>

#include <string>

// The calls that media differ in, replaceable by tests to play a file system
// that refuses them. Defaults are the system's.
struct ReplacementFileCalls {
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

class ReplacementFile {
public:
    ReplacementFile() = default;
    // Abandons a file that was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for posixPath. 0, or the errno: an existing
    // file that is not a regular file is refused (EISDIR, EINVAL), and so is
    // one that could not be opened for writing (EACCES, ...), and a folder
    // that takes no new file (EACCES, EROFS, ...).
    int Begin(const std::string& posixPath);
    // The temporary file, open for writing; -1 before Begin.
    int Fd() const { return m_fd; }
    // Whether the file to replace exists, and its identity.
    bool TargetExists() const { return m_exists; }
    dev_t TargetDevice() const { return m_dev; }
    ino_t TargetInode() const { return m_ino; }

    // Flushes the bytes to the medium and puts the temporary file in the
    // target's place. Where a file system refuses to rename over an existing
    // file, the old file is first renamed aside, the new one takes its name,
    // then the old one goes: the name never holds a partial file. 0, or the
    // errno; on failure the target is untouched and the temporary file gone.
    int Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

    // The calls in use; tests change them and put the defaults back.
    static ReplacementFileCalls& Calls();
    static ReplacementFileCalls SystemCalls();

private:
    int m_fd = -1;
    std::string m_tempPath;
    std::string m_targetPath;
    bool m_exists = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};
