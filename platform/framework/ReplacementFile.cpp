#include "platform/framework/ReplacementFile.h"

#include <fcntl.h>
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

mode_t CreationMode()
{
    // The only way to read the umask is to set it; set it straight back.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::Begin(const std::string& posixPath)
{
    Abandon();
    if (int e = ResolveLinks(posixPath, &m_targetPath))
        return e;
    mode_t mode = CreationMode();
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
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    }
    std::string pattern = DirectoryOf(m_targetPath) + "/." + NameOf(m_targetPath) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_fd = fd;
    m_tempPath = name.data();
    if (fchmod(fd, mode) != 0) {
        int e = errno;
        Abandon();
        return e;
    }
    // Run as root, keep the owner too; elsewhere this is not ours to change.
    if (m_exists && geteuid() == 0)
        (void)fchown(fd, st.st_uid, st.st_gid);
    return 0;
}

int ReplacementFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    int e = 0;
    if (fsync(m_fd) != 0)
        e = errno;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    if (e == 0 && rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
        e = errno;
    if (e != 0) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return e;
    }
    m_tempPath.clear();
    // The new name must survive a crash as well as the bytes.
    int dir = ::open(DirectoryOf(m_targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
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
