// A FAT file system in an image file, mounted through FUSE (fusefat) for the
// life of the object, open to every user: the stick a user collects to.
// Needs root, /dev/fuse, mkfs.fat and fusefat; otherwise SkipReason() says
// which is missing and nothing is mounted. FUSE gives each name its own
// inode number: KICK.WAV and kick.wav are one file with two numbers.
#pragma once

#include <string>

class FatImage {
public:
    // imageFolder holds the image and the mount point. rootEntries: how
    // many entries the root folder holds (FAT16, one sector a cluster), so
    // that a test fills it with a few files; 0 for mkfs.fat's own choice.
    explicit FatImage(const std::string& imageFolder, int rootEntries = 0);
    ~FatImage();
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    const std::string& SkipReason() const { return m_skip; }
    // The mount point, without a trailing '/'.
    const std::string& Root() const { return m_mount; }

private:
    std::string m_skip;
    std::string m_mount;
    std::string m_fusermount;
    bool m_mounted = false;
};

// Runs argv (argv[0] looked up in PATH), its output dropped; the exit code,
// or -1 when it could not run.
int RunQuietly(const char* const argv[]);
// A FUSE file system that returned once it serves: whether the mount is in
// place at mountPoint within two seconds.
bool WaitForFuseMount(const std::string& mountPoint);
// Unmounts it (lazily), again until fusermount agrees, for a few seconds.
void UnmountFuse(const std::string& fusermount, const std::string& mountPoint);
