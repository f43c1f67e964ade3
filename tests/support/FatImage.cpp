/*
 * Creates a FAT image with mkfs.fat and mounts it through fusefat for a test, along with helpers
 * that run a program silently, wait for a FUSE mount and unmount it. The constructor checks its
 * needs in order: root, /dev/fuse, the tools, the image, the mount. Each failure stores a reason
 * in m_skip and stops there. m_mounted becomes true only after WaitForFuseMount sees the mount,
 * and the destructor unmounts only in that case.
 */
#include "support/FatImage.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Searches each PATH folder, then /sbin and /usr/sbin, for an executable file with this name. For
// example, PATH "/bin:" becomes "/bin::/sbin:/usr/sbin", and the empty field between the two
// colons is skipped.
bool OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string all = std::string(path ? path : "") + ":/sbin:/usr/sbin";
    size_t start = 0;
    // The "<=" lets a field that ends the string still be read; the npos check below is what ends
    // the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The f_type value that WaitForFuseMount accepts from statfs as a finished FUSE mount.
constexpr long kFuseSuperMagic = 0x65735546;

}   // namespace

int RunQuietly(const char* const argv[])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, so a tool's chatter never mixes with the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // mkfs.fat lives in /sbin, which an ordinary PATH may leave out.
    std::string path =
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/sbin:/usr/sbin";
    // Copies every variable except PATH and then adds the widened PATH. The strings are borrowed,
    // not copied, so path has to live until posix_spawnp has returned.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0)
            env.push_back(*e);
    env.push_back(path.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The spawn itself failed, for example because argv[0] was not found. FuseMirror reads this -1
    // as "the tool is missing".
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal also reports -1, just like one that never ran.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FatImage::FatImage(const std::string& imageFolder, int rootEntries)
{
    if (geteuid() != 0) {
        m_skip = "mounting a FUSE file system for every user needs root";
        return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_skip = "no /dev/fuse";
        return;
    }
    // Prefers fusermount and falls back to fusermount3. The chosen name is kept so that the
    // destructor unmounts with the same tool.
    m_fusermount = OnPath("fusermount") ? "fusermount" : "fusermount3";
    if (!OnPath("mkfs.fat") || !OnPath("fusefat") || !OnPath(m_fusermount)) {
        m_skip = "mkfs.fat, fusefat or fusermount is missing (Debian dosfstools, fusefat, fuse)";
        return;
    }
    const std::string image = imageFolder + "/stick.img";
    m_mount = imageFolder + "/stick";
    // The result is ignored, so a mount folder left from an earlier run still works.
    mkdir(m_mount.c_str(), 0755);
    const std::string entries = std::to_string(rootEntries);
    // mkfs.fat rounds the root folder up to whole clusters: small ones keep it small.
    const char* mkfsDefault[] = {"mkfs.fat", "-C", image.c_str(), "8192", nullptr};
    const char* mkfsSmallRoot[] = {"mkfs.fat", "-C", "-s", "1", "-r", entries.c_str(), image.c_str(), "8192", nullptr};
    // With rootEntries > 0, "-s 1" sets one sector per cluster and "-r" sets the root entry count.
    // This lets a test fill the root with only a few files.
    if (RunQuietly(rootEntries > 0 ? mkfsSmallRoot : mkfsDefault) != 0) {
        m_skip = "mkfs.fat failed";
        return;
    }
    // "allow_other" opens the mount to every user, which is why the constructor requires root.
    const char* mount[] = {"fusefat", "-o", "rw+,allow_other", image.c_str(), m_mount.c_str(), nullptr};
    if (RunQuietly(mount) != 0) {
        m_skip = "fusefat could not mount the image";
        return;
    }
    // A zero exit from fusefat does not yet mean the mount is serving, so the code polls for it.
    m_mounted = WaitForFuseMount(m_mount);
    if (!m_mounted)
        m_skip = "the FAT image did not appear as a mount";
}

bool WaitForFuseMount(const std::string& mountPoint)
{
    // 100 tries, 20 ms apart, give about two seconds.
    for (int i = 0; i < 100; ++i) {
        struct statfs fs;
        if (statfs(mountPoint.c_str(), &fs) == 0 && fs.f_type == kFuseSuperMagic)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void UnmountFuse(const std::string& fusermount, const std::string& mountPoint)
{
    const char* umount[] = {fusermount.c_str(), "-u", "-z", mountPoint.c_str(), nullptr};
    // "-z" unmounts lazily. The loop stops at the first success, or after 50 tries 50 ms apart,
    // about 2.5 seconds.
    for (int i = 0; i < 50 && RunQuietly(umount) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

FatImage::~FatImage()
{
    // Nothing is unmounted when the constructor stopped before the mount appeared.
    if (!m_mounted)
        return;
    UnmountFuse(m_fusermount, m_mount);
}
