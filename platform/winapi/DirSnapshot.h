// One read of a folder: the names of its subdirectories and regular files,
// packed in one byte block (a type byte, the name, a NUL), so that the two
// LB_DIR passes of one listing read the folder once. A snapshot may serve a
// later pass only while the folder provably has not changed since it was
// read: same device and inode, same mtime, ctime, link count and size, and
// an mtime older than the coarsest timestamp granularity at the moment of
// reading, on a local file system (a change within the same timestamp tick
// would leave the times equal). When in doubt the folder is read again.
// UI-thread only.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <vector>

class DirSnapshot {
public:
    enum Type : unsigned char { kDirectory = 'd', kRegular = 'f' };

    // Reads the folder; 0, or the errno why it could not be read (the
    // snapshot is then empty).
    int Read(const std::string& posixFolder);
    // True when the snapshot holds posixFolder as it still is now.
    bool Fresh(const std::string& posixFolder) const;
    // False when no later pass may use this read (see above).
    bool Reusable() const { return m_reusable; }
    void Clear();

    size_t Count() const { return m_count; }
    size_t NameBytes() const { return m_block.size(); }

    // Calls fn(Type, const char* name, size_t length) for every entry, in
    // the folder's own order. Names are never "." or "..", hold no "\" or
    // "/" and do not end in ":".
    template <typename Fn>
    void ForEach(Fn&& fn) const
    {
        const char* p = m_block.data();
        const char* end = p + m_block.size();
        while (p < end) {
            Type type = static_cast<Type>(*p++);
            size_t length = std::char_traits<char>::length(p);
            fn(type, p, length);
            p += length + 1;
        }
    }

private:
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec mtime{0, 0};
        timespec ctime{0, 0};
        nlink_t nlink = 0;
        off_t size = 0;
        bool operator==(const Identity& o) const;
    };

    std::string m_folder;
    Identity m_identity;
    bool m_reusable = false;
    std::vector<char> m_block;
    size_t m_count = 0;
};
