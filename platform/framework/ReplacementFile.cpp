#include "platform/framework/ReplacementFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// A name beside path that is not taken yet: "." + name + "." + six letters.
std::string UniqueSibling(const std::string& path, const char* tag)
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
    std::string out = DirectoryOf(path) + "/." + NameOf(path) + tag;
    for (unsigned char r : random)
        out += kLetters[r % (sizeof kLetters - 1)];
    return out;
}

// Creates a new file beside path with the given mode (the umask applies, as
// for any new file). The descriptor, or -1 with errno set.
int CreateSibling(const std::string& path, mode_t mode, std::string* created)
{
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        std::string name = UniqueSibling(path, ".");
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// For file systems that will not rename over an existing file: the old file
// steps aside under a hidden name, the new one takes the name, the old one
// goes. Should the second step fail, the old file gets its name back.
int RenameAside(const std::string& from, const std::string& to)
{
    const ReplacementFileCalls& calls = ReplacementFile::Calls();
    std::string aside;
    for (int i = 0; i < 100 && aside.empty(); ++i) {
        std::string name = UniqueSibling(to, ".old.");
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            aside = name;
    }
    if (aside.empty())
        return EEXIST;
    if (calls.rename(to.c_str(), aside.c_str()) != 0)
        return errno;
    if (calls.rename(from.c_str(), to.c_str()) != 0) {
        int e = errno;
        (void)calls.rename(aside.c_str(), to.c_str());
        return e;
    }
    (void)unlink(aside.c_str());
    return 0;
}

}   // namespace

ReplacementFileCalls ReplacementFile::SystemCalls()
{
    return ReplacementFileCalls{::fchmod, ::fchown, ::fsync, ::rename};
}

ReplacementFileCalls& ReplacementFile::Calls()
{
    static ReplacementFileCalls calls = SystemCalls();
    return calls;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::Begin(const std::string& posixPath)
{
    Abandon();
    if (int e = ResolveLinks(posixPath, &m_targetPath))
        return e;
    struct stat st;
    m_exists = stat(m_targetPath.c_str(), &st) == 0;
    if (m_exists) {
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        // Replacing must be allowed exactly where writing into it would be.
        int probe = ::open(m_targetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return errno;
        ::close(probe);
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    } else if (errno != ENOENT) {
        return errno;
    }
    // Created with the old file's bits (or the usual ones) so the umask
    // applies as the system applies it; no umask is read or changed here.
    const mode_t mode = m_exists ? (st.st_mode & 0777) : 0666;
    int fd = CreateSibling(m_targetPath, mode, &m_tempPath);
    if (fd < 0)
        return errno;
    m_fd = fd;
    const ReplacementFileCalls& calls = Calls();
    if (m_exists) {
        // The bits the umask took away, and set-id and sticky bits, where
        // the medium keeps them.
        if (calls.fchmod(fd, st.st_mode & 07777) != 0 && !NotSupported(errno)) {
            int e = errno;
            Abandon();
            return e;
        }
        // Run as root, keep the owner too; elsewhere this is not ours to change.
        if (geteuid() == 0)
            (void)calls.fchown(fd, st.st_uid, st.st_gid);
    }
    return 0;
}

int ReplacementFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    const ReplacementFileCalls& calls = Calls();
    int e = 0;
    // A medium that cannot flush on request still has the bytes.
    if (calls.fsync(m_fd) != 0 && !NotSupported(errno))
        e = errno;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    if (e == 0 && calls.rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
        e = errno;
        struct stat st;
        if (lstat(m_targetPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            e = RenameAside(m_tempPath, m_targetPath) == 0 ? 0 : e;
    }
    if (e != 0) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return e;
    }
    m_tempPath.clear();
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
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
