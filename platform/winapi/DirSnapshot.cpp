#include "platform/winapi/DirSnapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// FAT keeps times to 2 s, the coarsest of the file systems we trust; a
// folder changed less than this before we read it may change again
// without its times moving.
constexpr time_t kTimestampSlackSeconds = 2;

// File systems whose folder times come from this machine's clock. On a
// network or FUSE file system they come from elsewhere, so a snapshot is
// never reused there.
bool LocalFileSystem(int fd)
{
    static const unsigned long kLocal[] = {EXT4_SUPER_MAGIC,  TMPFS_MAGIC,           BTRFS_SUPER_MAGIC,
                                           XFS_SUPER_MAGIC,   F2FS_SUPER_MAGIC,      MSDOS_SUPER_MAGIC,
                                           EXFAT_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, RAMFS_MAGIC};
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    for (unsigned long magic : kLocal)
        if (static_cast<unsigned long>(fs.f_type) == magic)
            return true;
    return false;
}

bool OlderThanSlack(const timespec& t, const timespec& now)
{
    const time_t limit = now.tv_sec - kTimestampSlackSeconds;
    return t.tv_sec < limit || (t.tv_sec == limit && t.tv_nsec < now.tv_nsec);
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Directory, regular file, or neither (0); links are followed.
unsigned char TypeOf(int dirFd, const struct dirent* e)
{
    if (e->d_type == DT_DIR)
        return DirSnapshot::kDirectory;
    if (e->d_type == DT_REG)
        return DirSnapshot::kRegular;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return 0;
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, 0) != 0)
        return 0;   // dangling link, vanished entry
    if (S_ISDIR(st.st_mode))
        return DirSnapshot::kDirectory;
    return S_ISREG(st.st_mode) ? DirSnapshot::kRegular : 0;
}

}   // namespace

bool DirSnapshot::Identity::operator==(const Identity& o) const
{
    return dev == o.dev && ino == o.ino && SameTime(mtime, o.mtime) && SameTime(ctime, o.ctime) && nlink == o.nlink &&
           size == o.size;
}

int DirSnapshot::Read(const std::string& posixFolder)
{
    Clear();
    timespec now{0, 0};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // O_NONBLOCK keeps a FIFO named like a folder from blocking us.
    int fd = open(posixFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    const bool local = LocalFileSystem(fd);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(dir);
        if (!e) {
            error = errno;
            break;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        const size_t length = std::strlen(n);
        // Only names that can be written as a drive path.
        if (n[length - 1] == ':' || std::memchr(n, '\\', length))
            continue;
        unsigned char type = TypeOf(dirfd(dir), e);
        if (type == 0)
            continue;
        const size_t at = m_block.size();
        m_block.resize(at + length + 2);
        m_block[at] = static_cast<char>(type);
        std::memcpy(m_block.data() + at + 1, n, length + 1);
        ++m_count;
    }
    closedir(dir);
    m_folder = posixFolder;
    m_identity.dev = st.st_dev;
    m_identity.ino = st.st_ino;
    m_identity.mtime = st.st_mtim;
    m_identity.ctime = st.st_ctim;
    m_identity.nlink = st.st_nlink;
    m_identity.size = st.st_size;
    // Adding, removing or renaming an entry moves mtime (and ctime); only a
    // change inside the tick of the last one could leave both as they are.
    m_reusable = error == 0 && local && OlderThanSlack(st.st_mtim, now);
    return error;
}

bool DirSnapshot::Fresh(const std::string& posixFolder) const
{
    if (!m_reusable || posixFolder != m_folder)
        return false;
    struct stat st;
    if (stat(posixFolder.c_str(), &st) != 0)
        return false;
    Identity now;
    now.dev = st.st_dev;
    now.ino = st.st_ino;
    now.mtime = st.st_mtim;
    now.ctime = st.st_ctim;
    now.nlink = st.st_nlink;
    now.size = st.st_size;
    return now == m_identity;
}

void DirSnapshot::Clear()
{
    m_folder.clear();
    m_identity = Identity();
    m_reusable = false;
    m_block = std::vector<char>();
    m_count = 0;
}
