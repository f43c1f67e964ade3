#include "platform/winapi/DirListing.h"

#include <cerrno>

#include "platform/winapi/DriveMap.h"

namespace {

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool Match(const char* p, const char* pEnd, const char* n, const char* nEnd)
{
    // Iterative glob with one backtrack point: linear for the patterns we see.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (n != nEnd) {
        if (p != pEnd && *p == '*') {
            star = p++;
            resume = n;
        } else if (p != pEnd && (*p == '?' || Fold(*p) == Fold(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p != pEnd && *p == '*')
        ++p;
    return p == pEnd;
}

// A pattern folded once: every name, "*" + literal tail (the common
// "*.wav"), or a general glob.
class Pattern {
public:
    explicit Pattern(std::string_view text) : m_text(text)
    {
        if (text == "*.*" || text == "*") {
            m_all = true;
        } else if (text.size() > 1 && text[0] == '*' && text.find_first_of("*?", 1) == std::string_view::npos) {
            m_suffix = true;
            for (char c : text.substr(1))
                m_tail += static_cast<char>(Fold(static_cast<unsigned char>(c)));
        }
    }

    bool Matches(const char* name, size_t length) const
    {
        if (m_all)
            return true;
        if (m_suffix) {
            if (length < m_tail.size())
                return false;
            const char* n = name + length - m_tail.size();
            for (size_t i = 0; i < m_tail.size(); ++i)
                if (Fold(static_cast<unsigned char>(n[i])) != static_cast<unsigned char>(m_tail[i]))
                    return false;
            return true;
        }
        return Match(m_text.data(), m_text.data() + m_text.size(), name, name + length);
    }

private:
    std::string_view m_text;
    std::string m_tail;
    bool m_all = false;
    bool m_suffix = false;
};

}   // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    return Pattern(pattern).Matches(name.data(), name.size());
}

int ListDirectory(UINT attrs, const std::string& driveSpec, ListBoxItems& items, DirSnapshot& snapshot)
{
    DriveMap& map = DriveMap::Current();
    if (attrs & DDL_DRIVES) {
        // Media come and go while the program runs.
        map.Refresh();
        for (const Drive& d : map.Drives())
            items.Append(ListBoxItem::kDrive, std::string_view(&d.letter, 1), "[-", "-]");
    }

    const bool wantDirs = (attrs & DDL_DIRECTORY) != 0;
    const bool wantFiles = (attrs & DDL_EXCLUSIVE) == 0;
    // A name starting with "." is what this system calls hidden.
    const bool wantHidden = (attrs & DDL_HIDDEN) != 0;
    if (!wantDirs && !wantFiles)
        return 0;

    size_t cut = driveSpec.find_last_of("\\/");
    if (cut == std::string::npos)
        return ENOENT;
    const std::string_view patternText =
        cut + 1 < driveSpec.size() ? std::string_view(driveSpec).substr(cut + 1) : std::string_view("*.*");
    const Pattern pattern(patternText);

    // Below a drive root ("x:\") there is a way up, readable folder or not.
    if (wantDirs && cut + 1 > 3 && pattern.Matches("..", 2))
        items.Append(ListBoxItem::kParent, "[..]");

    auto folder = map.ToPosix(driveSpec.substr(0, cut + 1));
    if (!folder) {
        snapshot.Clear();
        return ENOENT;
    }

    int error = 0;
    bool reused = snapshot.Fresh(*folder);
    if (!reused && (error = snapshot.Read(*folder)) != 0) {
        snapshot.Clear();
        return error;
    }

    // Count first, so that the list grows once, by what it keeps.
    size_t count = 0, bytes = 0;
    auto wanted = [&](DirSnapshot::Type type, const char* name, size_t length) {
        return ((type == DirSnapshot::kDirectory && wantDirs) || (type == DirSnapshot::kRegular && wantFiles)) &&
               (name[0] != '.' || wantHidden) && pattern.Matches(name, length);
    };
    snapshot.ForEach([&](DirSnapshot::Type type, const char* name, size_t length) {
        if (wanted(type, name, length)) {
            ++count;
            bytes += length + (type == DirSnapshot::kDirectory ? 4 : 2);   // kind, brackets, NUL
        }
    });
    items.Reserve(count, bytes);
    snapshot.ForEach([&](DirSnapshot::Type type, const char* name, size_t length) {
        if (!wanted(type, name, length))
            return;
        if (type == DirSnapshot::kDirectory)
            items.Append(ListBoxItem::kDirectory, std::string_view(name, length), "[", "]");
        else
            items.Append(ListBoxItem::kFile, std::string_view(name, length));
    });
    // One read serves two passes at most: the one that read it and the next;
    // a read that no pass may reuse is not kept.
    if (reused || !snapshot.Reusable())
        snapshot.Clear();
    return 0;
}
