// A folder mirrored at another place through FUSE (bindfs) for the life of
// the object: each file reached two ways, under two device numbers, as a
// user's own files reached again through sshfs or a network share. Needs
// /dev/fuse and bindfs; otherwise SkipReason() says which is missing and
// nothing is mounted.
#pragma once

#include <string>

class FuseMirror {
public:
    FuseMirror(const std::string& folder, const std::string& mountPoint);
    ~FuseMirror();
    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    const std::string& SkipReason() const { return m_skip; }

private:
    std::string m_skip;
    std::string m_mount;
    bool m_mounted = false;
};
