// The drive map: exact translation both ways, the system's table, and drives
// that follow the mounts while the program runs.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/winapi/DirListing.h"
#include "platform/winapi/DirSnapshot.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/DropFiles.h"
#include "platform/winapi/ListBoxItems.h"
#include "support/ChildReport.h"
#include "support/ScopedDriveMap.h"

class DriveMapTest : public ::testing::Test {
protected:
    ScopedDriveMap drives{{{'c', "/srv/c"}, {'d', "/media/usb"}, {'e', "/media/usb/inner"}}};
};

TEST_F(DriveMapTest, TranslatesDrivePathsToPosix)
{
    const DriveMap& m = DriveMap::Current();
    struct Case {
        const char* drive;
        const char* posix;   // nullptr: no translation
    } cases[] = {
        {"c:\\", "/srv/c/"},
        {"c:\\sub\\x.wav", "/srv/c/sub/x.wav"},
        {"C:\\Sub\\X.WAV", "/srv/c/Sub/X.WAV"},   // the letter's case does not matter, the names' does
        {"d:\\kick 01.wav", "/media/usb/kick 01.wav"},
        {"c:", "/srv/c"},
        {"c:\\a/b", "/srv/c/a/b"},
        // Normalised before translation: ".." never climbs out of the drive.
        {"d:\\..\\x", "/media/usb/x"},
        {"d:\\..\\..\\..\\etc\\passwd", "/media/usb/etc/passwd"},
        {"d:\\..", "/media/usb/"},
        {"c:\\sub\\..\\x.wav", "/srv/c/x.wav"},
        {"c:\\a\\b\\..\\..\\..\\x", "/srv/c/x"},
        {"c:\\sub\\.\\x.wav", "/srv/c/sub/x.wav"},
        {"c:\\.\\", "/srv/c/"},
        {"c:\\\\sub\\\\\\x.wav", "/srv/c/sub/x.wav"},
        {"c:\\sub\\\\", "/srv/c/sub/"},
        {"c:\\...\\x", "/srv/c/.../x"},   // a name, not a way up
        {"e:\\..\\x", "/media/usb/inner/x"},
        {"z:\\x", nullptr},     // no such drive
        {"c:x.wav", nullptr},   // relative to a current folder we do not keep
        {"\\x.wav", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto got = m.ToPosix(c.drive);
        if (c.posix) {
            ASSERT_TRUE(got.has_value()) << c.drive;
            EXPECT_EQ(*got, c.posix) << c.drive;
        } else {
            EXPECT_FALSE(got.has_value()) << c.drive;
        }
    }
}

TEST_F(DriveMapTest, TranslatesPosixPathsBackThroughTheLongestRoot)
{
    const DriveMap& m = DriveMap::Current();
    struct Case {
        const char* posix;
        const char* drive;
    } cases[] = {
        {"/srv/c", "c:\\"},
        {"/srv/c/sub/x.wav", "c:\\sub\\x.wav"},
        {"/media/usb/a", "d:\\a"},
        {"/media/usb/inner/a", "e:\\a"},
        {"/media/usbstick", nullptr},   // a prefix of the name is not a root
        {"/srv/c/sub/../x.wav", "c:\\x.wav"},
        {"/srv/c/./sub//x.wav", "c:\\sub\\x.wav"},
        {"/media/usb/inner/../a", "d:\\a"},
        {"/srv/c/../etc/passwd", nullptr},   // no drive holds /srv/etc
        {"/srv/c/../../srv/c/x", "c:\\x"},
        {"/srv/c/back\\slash", nullptr},   // could not be written as a drive path
        {"relative", nullptr},
    };
    for (const Case& c : cases) {
        auto got = m.ToDrivePath(c.posix);
        if (c.drive) {
            ASSERT_TRUE(got.has_value()) << c.posix;
            EXPECT_EQ(*got, c.drive) << c.posix;
        } else {
            EXPECT_FALSE(got.has_value()) << c.posix;
        }
    }
}

// A box's display finds the paths in its text among those the map has just
// translated: the drive paths given and given back, a failed one too (its
// box names it), the latest first, each once, a few at most.
TEST_F(DriveMapTest, RemembersTheDrivePathsItTranslatedLately)
{
    const DriveMap& m = DriveMap::Current();
    m.ToPosix("c:\\sub\\x.wav");
    m.ToDrivePath("/media/usb/a");
    m.ToPosix("z:\\no drive");
    m.ToDrivePath("/srv/c/back\\slash");   // fails: there is no drive path to show
    m.ToPosix("relative");                 // not a drive path
    m.ToPosix("c:\\sub\\x.wav");
    std::vector<std::string> recent = DriveMap::RecentPaths();
    ASSERT_GE(recent.size(), 3u);
    recent.resize(3);
    EXPECT_EQ(recent, (std::vector<std::string>{"c:\\sub\\x.wav", "z:\\no drive", "d:\\a"}));

    for (int i = 0; i < 100; ++i)
        m.ToPosix("c:\\" + std::to_string(i));
    recent = DriveMap::RecentPaths();
    EXPECT_LE(recent.size(), 32u);
    EXPECT_EQ(recent.front(), "c:\\99");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "c:\\sub\\x.wav"), 0) << "an old path is kept for ever";
}

TEST(DriveMapSystem, RootIsDriveCAndLettersFollowInOrder)
{
    auto table = DriveMap::SystemTable();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0].letter, 'c');
    EXPECT_EQ(table[0].root, "");
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i].letter, static_cast<char>('c' + i));
        EXPECT_LT(table[i - 1].root, table[i].root);
    }
    ScopedDriveMap drives(table);
    EXPECT_EQ(*DriveMap::Current().ToPosix("c:\\usr\\share"), "/usr/share");
}

TEST(DriveMapNames, OnlyNamesThatSurviveTheRoundTrip)
{
    EXPECT_TRUE(DriveMap::IsDriveName("drum.wav"));
    EXPECT_TRUE(DriveMap::IsDriveName("..."));
    EXPECT_TRUE(DriveMap::IsDriveName("caf\xC3\xA9 \x01.wav"));
    EXPECT_FALSE(DriveMap::IsDriveName("a\\b.wav"));
    EXPECT_FALSE(DriveMap::IsDriveName("ends in colon:"));
    EXPECT_FALSE(DriveMap::IsDriveName(""));
}

namespace {

// The drive letters a listing with DDL_DRIVES shows, with their folders.
std::map<char, std::string> ListedDrives()
{
    ListBoxItems items;
    DirSnapshot snapshot;
    ListDirectory(DDL_EXCLUSIVE | DDL_DRIVES, "c:\\*.*", items, snapshot);
    items.Commit(true);
    std::map<char, std::string> out;
    for (const ListBoxItem& item : items) {
        const char letter = item.Decoded()[0];
        out[letter] = DriveMap::Current().ToPosix(std::string(1, letter) + ":").value_or("?");
    }
    return out;
}

}   // namespace

TEST(DriveMapMounts, EveryListingFollowsTheMountsAndALetterKeepsItsMeaning)
{
    std::vector<std::string> mounts{"/media/ann/STICK"};
    ScopedDriveMap drives;
    drives.InstallMounts([&] { return mounts; });
    using Drives = std::map<char, std::string>;
    EXPECT_EQ(ListedDrives(), (Drives{{'c', "/"}, {'d', "/media/ann/STICK"}}));
    mounts.push_back("/media/ann/CARD");
    EXPECT_EQ(ListedDrives(), (Drives{{'c', "/"}, {'d', "/media/ann/STICK"}, {'e', "/media/ann/CARD"}}));
    // The stick pulled: d: is gone, e: stays e:.
    mounts = {"/media/ann/CARD"};
    EXPECT_EQ(ListedDrives(), (Drives{{'c', "/"}, {'e', "/media/ann/CARD"}}));
    EXPECT_FALSE(DriveMap::Current().ToPosix("d:\\x.wav").has_value());
    // Another medium never takes d:; the stick back is d: again.
    mounts = {"/media/ann/CARD", "/media/ann/OTHER"};
    EXPECT_EQ(ListedDrives(), (Drives{{'c', "/"}, {'e', "/media/ann/CARD"}, {'f', "/media/ann/OTHER"}}));
    mounts = {"/media/ann/STICK/", "/media/ann/OTHER"};
    EXPECT_EQ(ListedDrives(), (Drives{{'c', "/"}, {'d', "/media/ann/STICK"}, {'f', "/media/ann/OTHER"}}));
    EXPECT_EQ(*DriveMap::Current().ToDrivePath("/media/ann/OTHER/kick.wav"), "f:\\kick.wav");
}

// A real mount made and removed while the map is in use, in a mount
// namespace of a child of its own so that nothing else on the machine sees it.
TEST(DriveMapMounts, ARealMountAppearsAtTheNextListingAndGoesWithIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const std::string report =
        RunInChild([&] {
            std::string text;
            auto say = [&](const std::string& s) { text += s + ";"; };
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/media", "tmpfs", 0, "size=1m") != 0) {
                say("skip: no private mount namespace");
            } else {
                mkdir("/media/stick", 0755);
                DriveMap::InstallMounts(DriveMap::MediaMounts);
                auto before = ListedDrives();
                say("before " + std::to_string(before.size()));
                mount("tmpfs", "/media/stick", "tmpfs", 0, "size=1m");
                auto with = ListedDrives();
                char letter = 0;
                for (auto& [l, root] : with)
                    if (root == "/media/stick")
                        letter = l;
                say(std::string("mounted ") + (letter ? "listed" : "missing"));
                umount("/media/stick");
                auto after = ListedDrives();
                say(std::string("unmounted ") + (after.count(letter) ? "still listed" : "gone"));
                mkdir("/media/other", 0755);
                mount("tmpfs", "/media/other", "tmpfs", 0, "size=1m");
                auto other = ListedDrives();
                bool reused = false;
                for (auto& [l, root] : other)
                    if (root == "/media/other" && l == letter)
                        reused = true;
                say(std::string("new medium ") + (reused ? "reused the letter" : "new letter"));
            }
            return text;
        }).text;
    if (report.rfind("skip:", 0) == 0)
        GTEST_SKIP() << report;
    EXPECT_NE(report.find("mounted listed;unmounted gone;new medium new letter;"), std::string::npos) << report;
}

// Files handed between programs: a file:// URI keeps every byte of a name,
// and a drop's list comes back as the drive paths the program reads.
TEST(DriveMapDrops, UrisKeepTheBytesOfNamesBothWays)
{
    ScopedDriveMap drives{{{'c', ""}, {'d', "/media/usb"}}};
    const std::string odd = "/s\xe9 n%#?\\x/\xc3\xa9.wav";
    EXPECT_EQ(FileUri("/home/ann/kick 1.wav"), "file:///home/ann/kick%201.wav");
    EXPECT_EQ(FileUri(odd), "file:///s%E9%20n%25%23%3F%5Cx/%C3%A9.wav");

    const std::string list = "# a comment\r\n" + FileUri("/media/usb/Kicks/k.wav") + "\r\n" +
                             "file://localhost/srv/a%20b/\r\n"   // a folder, with its slash
                             "file://otherhost/x.wav\r\n"        // not this machine's
                             "http://example.invalid/x.wav\r\n"
                             "/plain/path.wav\n" +
                             FileUri("/back\\slash.wav") +                          // no drive path holds it
                             "\r\nfile:///nul%00.wav\r\n" + FileUri("/last.WAV");   // no line end
    EXPECT_EQ(DropDrivePaths(list),
              (std::vector<std::string>{"d:\\Kicks\\k.wav", "c:\\srv\\a b", "c:\\plain\\path.wav", "c:\\last.WAV"}));

    HDROP drop = MakeDrop({"c:\\a.wav", "d:\\long name.wav"});
    char buffer[8];
    EXPECT_EQ(DragQueryFileA(drop, kDragQueryCount, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 16u);
    EXPECT_EQ(DragQueryFileA(drop, 1, buffer, sizeof buffer), 7u);   // cut, NUL kept
    EXPECT_STREQ(buffer, "d:\\long");
    EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u);
    DragFinish(drop);
}
