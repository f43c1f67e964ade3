// A new version of a file. Where the user can make a new file that is all
// the old one was (owner, group, links, ACL and extended attributes), it is
// written beside the old one, without a name (O_TMPFILE) or under a short
// hidden one, and put in its place only when complete, so that a write that
// fails half way leaves the old file exactly as it was. Otherwise (another
// user's file, a file with several links, a folder the user may not write,
// an owner, group or attribute the user cannot give, such as one only root
// may set) it is written into the existing file, as cp does: the file keeps
// all it is, but a write that fails half way leaves it holding part of the
// new contents. Where the existing file may be one the program holds open
// under another name (a file system that does not tell files apart by
// inode number), the new contents are first gathered whole in a private
// file and only then written over the old file from its start: a file
// written over with its own bytes never loses any. A path that is a
// symbolic link is written through to the file it names (the link stays a
// link). A file replaced keeps its permission bits and, run as root, its
// owner, where the file system can keep them (FAT, exFAT, NTFS and many
// FUSE file systems cannot: that never cancels the write). Private to
// platform/framework (CFile). Any thread, one object per thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/framework/FileIdentity.h"

// The calls that media differ in, replaceable by tests to play a file system
// that refuses them. Defaults are the system's.
struct ReplacementFileCalls {
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    // Opens the new file: O_TMPFILE on its folder, or O_CREAT | O_EXCL on a name.
    int (*open)(const char* path, int flags, mode_t mode);
    // Writes into an existing file from a private copy.
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
};

class ReplacementFile {
public:
    ReplacementFile() = default;
    // Abandons a file that was not committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Whether the existing file (open, with its identity) is one that may
    // not be replaced, one held open: same, maybe (it cannot be told), or
    // different.
    using InUse = std::function<FileIdentity::Match(const FileIdentity&)>;

    // Gets the new file for posixPath ready. 0, or the errno: an existing
    // file that is not a regular file is refused (EISDIR, EINVAL), and so is
    // one that could not be opened for writing (EACCES, ...), one inUse
    // finds the same (EBUSY), a folder that takes no new file where there is
    // no old one to write into or where its permissions allow a new one
    // (EACCES, EPERM, EROFS, ...), and a private file that could not be
    // made. Nothing is changed yet.
    int Begin(const std::string& posixPath, const InUse& inUse = InUse());
    // The file to write to, open for writing; -1 before Begin.
    int Fd() const { return m_fd; }
    // Whether the bytes end up in the existing file itself.
    bool InPlace() const { return m_inPlace; }
    // Whether, written in place, they are gathered in a private file first
    // and written over the old contents at Commit.
    bool FromPrivateCopy() const { return m_private; }
    // Called before each write: written straight in place, the old contents
    // go at the first one, so that a copy that fails before it writes
    // anything leaves the file as it was. 0 or the errno.
    int BeforeWrite();
    // Whether a file written in place no longer holds its old contents whole.
    bool Changed() const { return m_changed; }

    // Flushes the bytes to the medium and, unless written in place, puts the
    // new file in the target's place; from a private copy, writes it over
    // the old contents and cuts the file to its length. Where a file system refuses to rename
    // over an existing file, the old file is first renamed aside under a
    // short hidden name, the new one takes its name, then the old one goes:
    // the name never holds a partial file. 0, or the errno; on failure the
    // new file is gone and the target untouched, except where the old file
    // could not get its name back (OldFileLeftAt), or where it was written
    // in place.
    int Commit();
    // Where the old file lies after a Commit that could neither give the new
    // file its name nor the old one its name back; empty otherwise.
    const std::string& OldFileLeftAt() const { return m_leftAt; }
    // Closes and removes the new file and a private copy; a target written
    // in place keeps what was written to it.
    void Abandon();

    // The calls in use; tests change them and put the defaults back.
    static ReplacementFileCalls& Calls();
    static ReplacementFileCalls SystemCalls();

private:
    // Creates the new file beside the target with mode; 0 or the errno.
    int CreateNew(mode_t mode);
    // Gives the new file the owner, group, bits, ACL and extended
    // attributes of the old one (open as oldFd); sets *cannot where one of
    // them cannot be given. 0 or the errno.
    int TakeOver(int oldFd, const struct stat& old, bool* cannot);
    // Gives an unnamed new file a hidden name beside the target (or the
    // target's own when there is no old file); 0 or the errno.
    int NameUnnamed(bool* atTarget);
    // Puts the named new file in the target's place; 0 or the errno.
    int RenameOver();
    // Makes the private file the bytes are gathered in; 0 or the errno.
    int CreatePrivate();
    // Writes the private copy over the old file; 0 or the errno.
    int WriteOver();

    int m_fd = -1;
    int m_oldFd = -1;   // the existing file, written over from the private copy at Commit
    bool m_private = false;
    bool m_unnamed = false;   // O_TMPFILE: no name until Commit
    bool m_inPlace = false;
    bool m_changed = false;
    std::string m_tempPath;   // the new file's hidden name, once it has one
    std::string m_targetPath;
    std::string m_leftAt;
    bool m_exists = false;
};
