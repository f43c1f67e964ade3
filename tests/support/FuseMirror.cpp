#include "support/FuseMirror.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/FatImage.h"

namespace {
constexpr long kFuseSuperMagic = 0x65735546;
}

FuseMirror::FuseMirror(const std::string& folder, const std::string& mountPoint) : m_mount(mountPoint)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_skip = "no /dev/fuse";
        return;
    }
    mkdir(m_mount.c_str(), 0755);
    const char* mount[] = {"bindfs", folder.c_str(), m_mount.c_str(), nullptr};
    const int rc = RunQuietly(mount);
    if (rc == -1) {
        m_skip = "bindfs is missing (Debian bindfs)";
        return;
    }
    if (rc != 0) {
        m_skip = "bindfs could not mount the mirror";
        return;
    }
    for (int i = 0; i < 100; ++i) {
        struct statfs fs;
        if (statfs(m_mount.c_str(), &fs) == 0 && fs.f_type == kFuseSuperMagic) {
            m_mounted = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_skip = "the mirror did not appear as a mount";
}

FuseMirror::~FuseMirror()
{
    if (!m_mounted)
        return;
    const char* fusermount = access("/usr/bin/fusermount", X_OK) == 0 ? "fusermount" : "fusermount3";
    const char* umount[] = {fusermount, "-u", "-z", m_mount.c_str(), nullptr};
    for (int i = 0; i < 50 && RunQuietly(umount) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
