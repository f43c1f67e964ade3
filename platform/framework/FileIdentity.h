// Whether two open files are one file, as far as their file systems let
// that be told. Most keep one inode number per file, and the device and
// inode decide. FUSE (fusefat, sshfs without use_ino, bindfs and other
// mirrors) and CIFS/SMB may show one file under several numbers, one per
// name or per way it is reached: there two paths on one device name the
// same file when they name the same entry of the same folders, as the
// folders list them (the name itself, else the one entry that matches it
// ignoring case, as FAT matches names); otherwise they may still be one.
// Private to platform/framework (CFile, ReplacementFile). Any thread.
#pragma once

#include <sys/types.h>

#include <string>

struct FileIdentity {
    enum class Match { different, maybe, same };

    int fd = -1;   // open on the file, for as long as the identity is asked about
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;   // as it was opened

    // Reads each folder on the way when inode numbers cannot decide.
    static Match Compare(const FileIdentity& a, const FileIdentity& b);
    // Whether the file system of fd gives each file one inode number.
    static bool KeepsInodeNumbers(int fd);
};
