#include "platform/framework/FileIdentity.h"

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>
#include <vector>

namespace {

// File systems that number a file by the name or the way it was reached.
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kSmbMagic = 0x517B;

// A name for comparing without case: each character upper-cased as FAT
// does; bytes that are not UTF-8 stand for themselves.
std::u32string Folded(const std::string& name)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u32string out;
    if (!utf8) {
        for (unsigned char c : name)
            out += static_cast<char32_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return out;
    }
    const locale_t previous = uselocale(utf8);
    std::mbstate_t state{};
    for (size_t at = 0; at < name.size();) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, name.data() + at, name.size() - at, &state);
        if (n == 0 || n > name.size() - at) {
            // Not UTF-8 here: the byte itself, kept apart from every character.
            out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(name[at]));
            state = std::mbstate_t{};
            ++at;
            continue;
        }
        out += static_cast<char32_t>(std::towupper(static_cast<wint_t>(wc)));
        at += n;
    }
    uselocale(previous);
    return out;
}

// How folder lists name: name itself, else the one entry equal to it
// without case. Empty when the folder could not be read; "" inside when no
// entry or more than one matches.
std::optional<std::string> ListedName(const std::string& folder, const std::string& name)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = readdir(dir.get()))
        if (name == entry->d_name)
            return name;
    // Only a folder that matches names without case found it at all.
    rewinddir(dir.get());
    const std::u32string folded = Folded(name);
    std::string match;
    int matches = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (Folded(entry->d_name) == folded) {
            match = entry->d_name;
            ++matches;
        }
    }
    return matches == 1 ? match : std::string();
}

// The entries that lead to path from the top of its mount on device dev,
// as the folders list them. Empty when a folder could not be read; an
// entry "" where a name is not listed as such.
std::optional<std::vector<std::string>> ListedPath(const std::string& path, dev_t dev)
{
    std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
    if (!real)
        return std::nullopt;
    std::vector<std::string> names;
    const std::string full = real.get();
    for (size_t at = 1; at < full.size();) {
        const size_t slash = full.find('/', at);
        const size_t end = slash == std::string::npos ? full.size() : slash;
        names.push_back(full.substr(at, end - at));
        at = end + 1;
    }
    auto folderOf = [&](size_t count) {
        std::string folder;
        for (size_t i = 0; i < count; ++i)
            folder += "/" + names[i];
        return folder.empty() ? std::string("/") : folder;
    };
    // The top of the mount: the highest folder on the way still on dev.
    size_t top = names.size();
    while (top > 0) {
        struct stat st;
        if (stat(folderOf(top - 1).c_str(), &st) != 0)
            return std::nullopt;
        if (st.st_dev != dev)
            break;
        --top;
    }
    if (top == names.size())
        return std::nullopt;
    std::vector<std::string> listed;
    for (size_t i = top; i < names.size(); ++i) {
        auto name = ListedName(folderOf(i), names[i]);
        if (!name)
            return std::nullopt;
        listed.push_back(*name);
    }
    return listed;
}

bool Unlisted(const std::vector<std::string>& listed)
{
    for (const std::string& name : listed)
        if (name.empty())
            return true;
    return false;
}

}   // namespace

bool FileIdentity::KeepsInodeNumbers(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<long>(fs.f_type)) {
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kSmbMagic: return false;
    default: return true;
    }
}

FileIdentity::Match FileIdentity::Compare(const FileIdentity& a, const FileIdentity& b)
{
    if (a.dev == b.dev && a.ino == b.ino)
        return Match::same;
    if (KeepsInodeNumbers(a.fd) && KeepsInodeNumbers(b.fd))
        return Match::different;
    if (a.dev != b.dev)
        return Match::maybe;
    const auto listedA = ListedPath(a.path, a.dev);
    const auto listedB = ListedPath(b.path, b.dev);
    if (!listedA || !listedB)
        return Match::maybe;
    // A name that stands for an entry without being listed (FAT's short
    // name of a long one) may be either file: not told apart, not risked.
    if (*listedA == *listedB || Unlisted(*listedA) || Unlisted(*listedB))
        return Match::same;
    return Match::maybe;
}
