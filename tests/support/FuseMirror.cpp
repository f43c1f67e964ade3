/*
 * Mirrors a folder at a mount point through bindfs for the object's lifetime, using FatImage's
 * RunQuietly, WaitForFuseMount and UnmountFuse. Any failure leaves a reason in m_skip and
 * m_mounted false.
 */
#include "support/FuseMirror.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/FatImage.h"

FuseMirror::FuseMirror(const std::string& folder, const std::string& mountPoint) : m_mount(mountPoint)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_skip = "no /dev/fuse";
        return;
    }
    mkdir(m_mount.c_str(), 0755);
    const char* mount[] = {"bindfs", folder.c_str(), m_mount.c_str(), nullptr};
    const int rc = RunQuietly(mount);
    // -1 means bindfs could not be started at all; any other nonzero value is bindfs's own
    // failure.
    if (rc == -1) {
        m_skip = "bindfs is missing (Debian bindfs)";
        return;
    }
    if (rc != 0) {
        m_skip = "bindfs could not mount the mirror";
        return;
    }
    m_mounted = WaitForFuseMount(m_mount);
    if (!m_mounted)
        m_skip = "the mirror did not appear as a mount";
}

FuseMirror::~FuseMirror()
{
    if (!m_mounted)
        return;
    // Chooses fusermount only when /usr/bin/fusermount is executable, otherwise fusermount3.
    UnmountFuse(access("/usr/bin/fusermount", X_OK) == 0 ? "fusermount" : "fusermount3", m_mount);
}
