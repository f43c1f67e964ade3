#include "platform/framework/ReplacementFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// As the kernel allows for one path.
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the path of the file they finally name, which
// need not exist yet. 0 or the errno.
int ResolveLinks(std::string path, std::string* out)
{
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *out = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = path;
            return 0;
        }
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= target.size())
            return ENAMETOOLONG;
        std::string link(target.data(), static_cast<size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : DirectoryOf(path) + "/" + link;
    }
    return ELOOP;
}

// What a file system says when it cannot keep an attribute or flush: the
// bytes are still written, so the copy goes on.
bool NotSupported(int e) { return e == ENOSYS || e == EPERM || e == EOPNOTSUPP || e == EINVAL; }

// Hidden names beside the target: fixed and short, so that a target name
// up to the file system's limit still leaves room for them.
constexpr const char* kNewPrefix = ".brisola-";
constexpr const char* kAsidePrefix = ".brisola-old-";
constexpr int kNameTries = 100;

// A name in folder that is probably not taken: prefix and six letters.
std::string HiddenName(const std::string& folder, const char* prefix)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        unsigned x = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
        for (unsigned char& r : random) {
            x = x * 1103515245u + 12345u;
            r = static_cast<unsigned char>(x >> 16);
        }
    }
    std::string out = folder + "/" + prefix;
    for (unsigned char r : random)
        out += kLetters[r % (sizeof kLetters - 1)];
    return out;
}

// An unnamed file gets its name through its /proc entry: linkat with
// AT_EMPTY_PATH would need a capability an ordinary user lacks.
bool CanNameUnnamedFiles() { return access("/proc/self/fd", X_OK) == 0; }

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether a new file refused with e was refused to this user by the
// folder's permissions, not by the medium: only where the permissions say so
// (a full FAT root folder refuses with EPERM, or with EACCES on Debian 13's
// fusefat, in a folder the user may write).
bool FolderRefusesTheUser(int e, const std::string& folder)
{
    return (e == EACCES || e == EPERM) && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
           errno == EACCES;
}

// Where a file system keeps no extended attributes, a file has none.
bool NoAttributes(int e) { return e == ENOTSUP || e == ENOSYS; }
// Tries of a list or a value that grows between asking its size and reading it.
constexpr int kAttributeTries = 4;

// The names of fd's extended attributes (its ACL among them). 0 or the errno.
int AttributeNames(int fd, std::vector<std::string>* names)
{
    names->clear();
    for (int i = 0; i < kAttributeTries; ++i) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return NoAttributes(errno) ? 0 : errno;
        std::vector<char> list(static_cast<size_t>(size) + 1);
        const ssize_t n = flistxattr(fd, list.data(), static_cast<size_t>(size));
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return errno;
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(list.data() + at)) + 1)
            names->emplace_back(list.data() + at);
        return 0;
    }
    return ERANGE;
}

// The value of fd's attribute name. 0 or the errno.
int AttributeValue(int fd, const std::string& name, std::string* value)
{
    for (int i = 0; i < kAttributeTries; ++i) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value->assign(static_cast<size_t>(size), '\0');
        const ssize_t n = fgetxattr(fd, name.c_str(), value->data(), value->size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return errno;
        value->resize(static_cast<size_t>(n));
        return 0;
    }
    return ERANGE;
}

// Gives the file to the extended attributes of the file from, the ACL
// among them, and takes away any it got that from has not (a folder's
// default ACL). False where one cannot be given or read (another user's
// attribute, one only root may set): then the old file must be written in
// place to keep them.
bool CarryAttributes(int from, int to)
{
    std::vector<std::string> names, newNames;
    if (AttributeNames(from, &names) != 0 || AttributeNames(to, &newNames) != 0)
        return false;
    for (const std::string& name : names) {
        std::string value, current;
        if (AttributeValue(from, name, &value) != 0)
            return false;
        if (AttributeValue(to, name, &current) == 0 && current == value)
            continue;
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    for (const std::string& name : newNames) {
        bool kept = false;
        for (const std::string& old : names)
            kept = kept || old == name;
        if (!kept && fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

// The private copy is written and read back through this much memory.
constexpr size_t kWriteOverBlockBytes = 128 * 1024;

}   // namespace

ReplacementFileCalls ReplacementFile::SystemCalls()
{
    return ReplacementFileCalls{
        ::fchmod, ::fchown, ::fsync,
        ::rename, ::linkat, [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        ::pwrite};
}

ReplacementFileCalls& ReplacementFile::Calls()
{
    static ReplacementFileCalls calls = SystemCalls();
    return calls;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::CreateNew(mode_t mode)
{
    const ReplacementFileCalls& calls = Calls();
    const std::string folder = DirectoryOf(m_targetPath);
    // Where the file system has them, a file without a name until it is
    // whole: nothing to clean up after a crash, no name to run out of room.
    if (CanNameUnnamedFiles()) {
        int fd = calls.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_unnamed = true;
            return 0;
        }
        // Not supported here, or refused: the named way says which.
    }
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = HiddenName(folder, kNewPrefix);
        int fd = calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int ReplacementFile::Begin(const std::string& posixPath, const InUse& inUse)
{
    Abandon();
    m_inPlace = false;
    m_private = false;
    m_changed = false;
    m_leftAt.clear();
    if (int e = ResolveLinks(posixPath, &m_targetPath))
        return e;
    struct stat st;
    m_exists = stat(m_targetPath.c_str(), &st) == 0;
    if (!m_exists) {
        if (errno != ENOENT)
            return errno;
        // Whether the folder takes this name (its length, its characters) is
        // learnt now, not after the copy: the name is made and let go.
        int probe = ::open(m_targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (probe < 0)
            return errno;
        ::close(probe);
        (void)unlink(m_targetPath.c_str());
        return CreateNew(0666);
    }
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Replacing must be allowed exactly where writing into it would be.
    int old = ::open(m_targetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0)
        return errno;
    int e = fstat(old, &st) != 0 ? errno : 0;
    if (e == 0 && !S_ISREG(st.st_mode))
        e = EINVAL;
    FileIdentity::Match held = FileIdentity::Match::different;
    if (e == 0 && inUse)
        held = inUse(FileIdentity{old, st.st_dev, st.st_ino, m_targetPath});
    if (e == 0 && held == FileIdentity::Match::same)
        e = EBUSY;
    if (e != 0) {
        ::close(old);
        return e;
    }
    // Other names of the same file would keep the old contents.
    bool inPlace = st.st_nlink > 1;
    if (!inPlace) {
        e = CreateNew(st.st_mode & 0777);
        if (FolderRefusesTheUser(e, DirectoryOf(m_targetPath))) {
            // The folder takes no new file, but the file itself may be written.
            inPlace = true;
            e = 0;
        } else if (e == 0) {
            e = TakeOver(old, st, &inPlace);
        }
        if (e != 0) {
            ::close(old);
            Abandon();
            return e;
        }
    }
    if (!inPlace) {
        ::close(old);
        return 0;
    }
    Abandon();
    fcntl(old, F_SETFL, fcntl(old, F_GETFL) & ~O_NONBLOCK);
    m_inPlace = true;
    if (held == FileIdentity::Match::maybe) {
        // Emptied while it is still being read, the old file would lose what
        // was not yet read: nothing goes into it before the copy is whole.
        if (int p = CreatePrivate()) {
            ::close(old);
            m_inPlace = false;
            return p;
        }
        m_oldFd = old;
        m_private = true;
        return 0;
    }
    m_fd = old;
    return 0;
}

int ReplacementFile::CreatePrivate()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/.brisola-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return errno;
        (void)unlink(name.c_str());
    }
    m_fd = fd;
    return 0;
}

int ReplacementFile::WriteOver()
{
    const ReplacementFileCalls& calls = Calls();
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return errno;
    const off_t length = st.st_size;
    std::vector<char> block(kWriteOverBlockBytes);
    for (off_t at = 0; at < length;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length - at, static_cast<off_t>(block.size())));
        ssize_t n = pread(m_fd, block.data(), want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            // Counted before the write: one that fails may still have written part.
            m_changed = true;
            ssize_t w = calls.pwrite(m_oldFd, block.data() + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : ENOSPC;
            done += w;
        }
        at += n;
    }
    if (ftruncate(m_oldFd, length) != 0) {
        m_changed = true;
        return errno;
    }
    if (calls.fsync(m_oldFd) != 0 && !NotSupported(errno))
        return errno;
    return 0;
}

int ReplacementFile::TakeOver(int oldFd, const struct stat& old, bool* cannot)
{
    const ReplacementFileCalls& calls = Calls();
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return errno;
    // The owner first: a change of owner clears the set-id bits. Only root
    // gives a file away; anyone may give it a group of their own. Where the
    // medium shows one owner for every file, the new file has it already.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
        (void)calls.fchown(m_fd, geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid);
        if (fstat(m_fd, &st) != 0)
            return errno;
        if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
            *cannot = true;
            return 0;
        }
    }
    // The bits the umask took away, and set-id and sticky bits, where the
    // medium keeps them.
    if (calls.fchmod(m_fd, old.st_mode & 07777) != 0 && !NotSupported(errno))
        return errno;
    // After the bits: an ACL sets the group bits from its mask, as the old
    // file's are.
    if (!CarryAttributes(oldFd, m_fd))
        *cannot = true;
    return 0;
}

int ReplacementFile::BeforeWrite()
{
    if (!m_inPlace || m_changed || m_private)
        return 0;
    if (ftruncate(m_fd, 0) != 0)
        return errno;
    m_changed = true;
    return 0;
}

int ReplacementFile::NameUnnamed(bool* atTarget)
{
    const ReplacementFileCalls& calls = Calls();
    const std::string proc = ProcPathOf(m_fd);
    *atTarget = false;
    if (!m_exists) {
        if (calls.linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, m_targetPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *atTarget = true;
            return 0;
        }
        // A file that took the name meanwhile is replaced like any other.
        if (errno != EEXIST)
            return errno;
    }
    const std::string folder = DirectoryOf(m_targetPath);
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = HiddenName(folder, kNewPrefix);
        if (calls.linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tempPath = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int ReplacementFile::RenameOver()
{
    const ReplacementFileCalls& calls = Calls();
    if (calls.rename(m_tempPath.c_str(), m_targetPath.c_str()) == 0) {
        m_tempPath.clear();
        return 0;
    }
    const int e = errno;
    struct stat st;
    if (lstat(m_targetPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return e;
    // For file systems that will not rename over an existing file: the old
    // file steps aside under a hidden name, the new one takes the name, the
    // old one goes. Should the second step fail, the old file gets its name
    // back; should that fail too, it stays where it is, and says so.
    const std::string folder = DirectoryOf(m_targetPath);
    std::string aside;
    for (int i = 0; i < kNameTries && aside.empty(); ++i) {
        std::string name = HiddenName(folder, kAsidePrefix);
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            aside = name;
    }
    if (aside.empty())
        return e;
    if (calls.rename(m_targetPath.c_str(), aside.c_str()) != 0)
        return e;
    if (calls.rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
        const int second = errno;
        if (calls.rename(aside.c_str(), m_targetPath.c_str()) != 0)
            m_leftAt = aside;
        return second;
    }
    m_tempPath.clear();
    (void)unlink(aside.c_str());
    return 0;
}

int ReplacementFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    if (m_oldFd >= 0) {
        const int e = WriteOver();
        const int closed = ::close(m_oldFd) != 0 && errno != EINTR ? errno : 0;
        m_oldFd = -1;
        Abandon();
        return e != 0 ? e : closed;
    }
    const ReplacementFileCalls& calls = Calls();
    int e = BeforeWrite();
    // A medium that cannot flush on request still has the bytes.
    if (e == 0 && calls.fsync(m_fd) != 0 && !NotSupported(errno))
        e = errno;
    bool linkedAtTarget = false;
    if (e == 0 && m_unnamed)
        e = NameUnnamed(&linkedAtTarget);
    const int fd = m_fd;
    m_fd = -1;
    m_unnamed = false;
    if (::close(fd) != 0 && e == 0 && errno != EINTR) {
        e = errno;
        if (linkedAtTarget)
            (void)unlink(m_targetPath.c_str());
    }
    if (m_inPlace)
        return e;
    if (e == 0 && !linkedAtTarget)
        e = RenameOver();
    if (e != 0) {
        Abandon();
        return e;
    }
    // The new name must survive a crash as well as the bytes.
    int dir = ::open(DirectoryOf(m_targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)calls.fsync(dir);
        ::close(dir);
    }
    return 0;
}

void ReplacementFile::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_oldFd >= 0) {
        ::close(m_oldFd);
        m_oldFd = -1;
    }
    m_unnamed = false;
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
