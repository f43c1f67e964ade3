/*
 * Drives a list box model through LB_DIR as a file dialog fills it: a pass for folders and drives,
 * then a pass for *.wav files, with drives c and d mapped onto two temporary trees. Each test
 * builds entries under a tree, lists them, and checks the item texts, the paths DlgDirSelectExA
 * decodes, the errors GetLastError reports, or how often the folder was opened, counted through
 * inotify by FolderReads. The fixture makes a fresh dialog and list for every test. List resets
 * the content before the two passes, so both passes land in one sorted list. Several tests set a
 * folder's mtime back; the tests expect such a folder to be read once per listing, and a freshly
 * changed one once per pass.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/winapi/DriveMap.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Window.h"
#include "support/ChildReport.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

// Control id of the list inside the dialog, which DlgDirSelectExA uses to find it.
constexpr int kListId = 3004;
// Flags for the first LB_DIR pass; the tests expect it to add the drives, the folders and the way
// up, and never files.
constexpr UINT kDirsAndDrives = 0xC010;
// Flags for the second pass, which adds only the files matching the spec.
constexpr UINT kFiles = 0x0020;

// Opens of one folder itself (not of its entries), seen from outside
// through inotify: how often the listing read it.
class FolderReads {
public:
    // If inotify_init1 fails, m_fd stays negative and Ok() reports it, so tests assert Ok() before
    // trusting Take().
    explicit FolderReads(const std::string& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            // Closes too: inotify folds identical events in a row into one.
            inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~FolderReads()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Drains every event queued since the last call. The fd is nonblocking, so read returns -1
    // once the queue is empty and the outer loop ends. Only an IN_OPEN that has IN_ISDIR and len 0
    // counts: len 0 means the event names no entry, so it concerns the watched folder itself, and
    // opens of files or subfolders inside it are skipped.
    int Take()
    {
        int reads = 0;
        // Aligned so events can be read in place; the outer loop reads again until nothing is
        // left, so one buffer of 4096 bytes is enough.
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(m_fd, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if ((e->mask & IN_OPEN) && (e->mask & IN_ISDIR) && e->len == 0)
                    ++reads;
                // Each record is the fixed header followed by len bytes of name, so this steps to
                // the next record.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return reads;
    }

private:
    int m_fd = -1;
};

// Sets a folder's mtime back by an hour, as for a folder nobody touched lately.
void AgeFolder(const std::string& folder, time_t seconds = 3600)
{
    // Both the access time and the modification time move back by the same amount. With 3600
    // seconds, an mtime of 12:00:05 becomes 11:00:05.
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // utimensat takes the access time first and the modification time second.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// The stat result is not checked; st is zero-initialised, so a failed stat gives a zero time.
timespec MtimeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// UTIME_OMIT in the first entry leaves the access time alone, so only the mtime is set; the tests
// use this to hide a change from the folder's mtime.
void SetMtime(const std::string& path, timespec mtime)
{
    timespec times[2] = {{0, UTIME_OMIT}, mtime};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class ListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // c maps to tree's root and d to other's root, which is why every listing begins with
        // [-c-] and [-d-].
        drives.Install({{'c', tree.Root()}, {'d', other.Root()}});
        dialog = CreateWindowModel("dialog", "", 0, 0, nullptr, RECT{});
        // LBS_SORT makes the list keep the ListBoxItems order, so results can be compared with
        // fixed sorted vectors. The dialog is the parent, so DlgDirSelectExA can find the list by
        // kListId.
        list = CreateWindowModel("listbox", "", LBS_SORT | LBS_NOTIFY, kListId, dialog, RECT{});
    }
    void TearDown() override { DestroyWindow(dialog); }

    // The reset removes entries left by an earlier listing. The folder pass runs first, and the
    // file pass may reuse its read.
    void List(const char* pattern, const char* spec)
    {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        SendMessageA(list, LB_DIR, kDirsAndDrives, reinterpret_cast<LPARAM>(pattern));
        SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>(spec));
    }

    // Reads the model's items directly, in their stored order, rather than through list box
    // messages.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const ListBoxItem& it : list->list->items)
            out.push_back(it.text);
        return out;
    }

    // Selects the row, then asks DlgDirSelectExA for it as a path. The count of 260 is passed
    // while the buffer holds 512, so that count is what limits the result.
    std::string Decode(int index)
    {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        char buffer[512] = "";
        DlgDirSelectExA(dialog, buffer, 260, kListId);
        return buffer;
    }

    TempTree tree, other;
    ScopedDriveMap drives;
    HWND dialog = nullptr, list = nullptr;
};

}   // namespace

TEST_F(ListingTest, RootListsDrivesDirectoriesAndWavFilesInOneSortedOrder)
{
    tree.MakeDir("sub");
    tree.MakeDir("my.dir");
    tree.MakeDir("...");
    tree.MakeDir("sounds.wav");   // a directory is no file, whatever its name
    tree.WriteFile("a.wav", std::string("x"));
    tree.WriteFile("Drum.WAV", std::string("x"));
    tree.WriteFile("UPPER.Wav", std::string("x"));
    tree.WriteFile("notes.txt", std::string("x"));
    tree.WriteFile("wav", std::string("x"));
    ASSERT_EQ(symlink("a.wav", tree.Path("link.wav").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.wav", tree.Path("dangling.wav").c_str()), 0);

    // At a drive root no [..] appears. notes.txt and the file named "wav" fail the *.wav spec,
    // "..." is hidden by its leading dot, and the dangling link points nowhere.
    List("c:\\*.*", "c:\\*.wav");

    // The extension matches in any case. link.wav is listed because its target is a file. The
    // directory sounds.wav appears bracketed among the folders.
    std::vector<std::string> want = {"[-c-]", "[-d-]",    "[my.dir]", "[sounds.wav]", "[sub]",
                                     "a.wav", "Drum.WAV", "link.wav", "UPPER.Wav"};
    EXPECT_EQ(Shown(), want);
    // Listing selects nothing, so LB_GETCURSEL gives LB_ERR.
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

// A drum kit as users keep them: samples named by number, folders named
// alike, and the hidden files a system leaves. The drives, the way up and
// the folders stand above the files, and nothing hidden is listed.
TEST_F(ListingTest, HiddenNamesAreLeftOutAndBracketedEntriesStandAboveNumberedFiles)
{
    // The dot-named folders .cache, .config and .hidden must not appear.
    for (const char* dir : {"kit/lib32", "kit/lib", "kit/.cache", "kit/.config", "kit/01-toms", "kit/.hidden"})
        tree.MakeDir(dir);
    for (const char* file : {"kit/01-kick.wav", "kit/02-Snare.wav", "kit/.secret.wav", "kit/.wav", "kit/_ride.wav",
                             "kit/Zap.wav", "kit/.hidden/x.wav"})
        tree.WriteFile(file, std::string("x"));

    List("c:\\kit\\*.*", "c:\\kit\\*.wav");
    // kit is below the root, so [..] follows the drives. _ride.wav sorts before 01-kick.wav
    // because symbols come before digits.
    std::vector<std::string> want = {"[-c-]",   "[-d-]",     "[..]",        "[01-toms]",    "[lib]",
                                     "[lib32]", "_ride.wav", "01-kick.wav", "02-Snare.wav", "Zap.wav"};
    EXPECT_EQ(Shown(), want);

    // Reached by name all the same, a hidden folder lists what it holds.
    List("c:\\kit\\.hidden\\*.*", "c:\\kit\\.hidden\\*.wav");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[-c-]", "[-d-]", "[..]", "x.wav"}));
}

TEST_F(ListingTest, DecodedTextsTellDrivesDirectoriesParentAndFiles)
{
    tree.MakeDir("sub/inner");
    tree.WriteFile("sub/kick 01.wav", std::string("x"));
    List("c:\\sub\\*.*", "c:\\sub\\*.wav");
    // Drives at 0 and 1, the way up at 2, the folder at 3, and the file at 4.
    ASSERT_EQ(Shown(), (std::vector<std::string>{"[-c-]", "[-d-]", "[..]", "[inner]", "kick 01.wav"}));
    // A drive decodes to its letter and colon, with no backslash, while folders and [..] end in
    // one.
    EXPECT_EQ(Decode(0), "c:");
    EXPECT_EQ(Decode(2), "..\\");
    EXPECT_EQ(Decode(3), "inner\\");
    EXPECT_EQ(Decode(4), "kick 01.wav");

    char buffer[512] = "";
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // With the list empty, nothing is selected and the call returns false.
    EXPECT_FALSE(DlgDirSelectExA(dialog, buffer, 260, kListId));
    EXPECT_STREQ(buffer, "");   // nothing selected: the buffer stays empty
}

TEST_F(ListingTest, ParentEntryOnlyBelowADriveRoot)
{
    tree.MakeDir("a/b");
    struct Case {
        const char* pattern;
        bool parent;
    } cases[] = {{"c:\\*.*", false}, {"c:\\a\\*.*", true}, {"c:\\a\\b\\*.*", true}, {"d:\\*.*", false}};
    for (const Case& c : cases) {
        // The files spec names a missing folder, so that pass adds nothing and only the folder
        // pass decides whether [..] appears.
        List(c.pattern, "c:\\none\\*.wav");
        auto shown = Shown();
        // Counts rather than tests presence, so a doubled [..] fails too.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "[..]"), c.parent ? 1 : 0) << c.pattern;
    }
}

TEST_F(ListingTest, NamesThatCannotBeDrivePathsAreSkipped)
{
    // A backslash in a name and a colon in a folder name cannot be turned into drive paths, so
    // both are expected to be missing below.
    tree.WriteFile("back\\slash.wav", std::string("x"));
    tree.MakeDir("colon:");
    tree.WriteFile("caf\xC3\xA9.wav", std::string("x"));
    tree.WriteFile("bad\xFF\x01.wav", std::string("x"));   // not UTF-8: listed as its bytes
    List("c:\\*.*", "c:\\*.wav");
    // The Latin-1 byte sorts after plain letters, yet "bad" still comes before "caf" on its first
    // letters.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[-c-]", "[-d-]", "bad\xFF\x01.wav", "caf\xC3\xA9.wav"}));
}

TEST_F(ListingTest, AMissingOrUnreadableFolderListsTheDrivesAndTheWayUpAndSaysWhy)
{
    const std::vector<std::string> wayOut = {"[-c-]", "[-d-]", "[..]"};
    // The error is reported as the errno value through GetLastError.
    EXPECT_EQ(SendMessageA(list, LB_DIR, kDirsAndDrives, reinterpret_cast<LPARAM>("c:\\gone\\*.*")), LB_ERR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    EXPECT_EQ(SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\gone\\*.wav")), LB_ERR);
    // The files pass on the missing folder added nothing, and the folder pass left the drives and
    // the way up.
    EXPECT_EQ(Shown(), wayOut);

    // A readable folder leaves no error behind.
    EXPECT_NE(SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\*.wav")), LB_ERR);
    // A successful pass sets the last error back to 0 rather than keeping ENOENT.
    EXPECT_EQ(GetLastError(), 0u);

    tree.MakeDir("locked/sub");
    tree.WriteFile("locked/x.wav", std::string("x"));
    // The root must stay searchable so the child can reach locked; mode 0 on locked then denies
    // reading it.
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("locked").c_str(), 0);
    // Root reads any folder, so look through the eyes of an ordinary user.
    const ChildReport child = RunAsOrdinaryUser([&]() -> std::string {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        if (SendMessageA(list, LB_DIR, kDirsAndDrives, reinterpret_cast<LPARAM>("c:\\locked\\*.*")) != LB_ERR ||
            GetLastError() != EACCES)
            return "no EACCES from the folder pass";
        if (SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\locked\\*.wav")) != LB_ERR ||
            GetLastError() != EACCES)
            return "no EACCES from the file pass";
        // The same expectations as for the missing folder: each pass fails with EACCES, and only
        // the drives and the way up remain.
        return Shown() == wayOut ? "ok" : "wrong entries";
    });
    // Only a child that exited normally has a meaningful text.
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.text, "ok");
}

TEST_F(ListingTest, UserInputMovesTheSelectionAndReportsIt)
{
    for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav"})
        tree.WriteFile(n, std::string("x"));
    SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\*.wav"));
    struct Case {
        UINT vk;
        int from, to;
    } cases[] = {
        {VK_HOME, 2, 0}, {VK_END, 0, 3}, {VK_DOWN, 3, 3}, {VK_UP, 0, 0}, {VK_DOWN, -1, 0}, {VK_NEXT, 0, 3},
    };
    // Gives VK_NEXT a page size, since this list is never laid out.
    list->list->visibleRows = 4;
    for (const Case& c : cases) {
        list->list->cursel = c.from;
        EXPECT_TRUE(ListBoxKey(list, c.vk));
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.to) << "vk " << c.vk << " from " << c.from;
    }
    list->list->cursel = 0;
    // The match ignores case: 'C' selects c.wav at row 2.
    EXPECT_TRUE(ListBoxChar(list, 'C'));
    EXPECT_EQ(list->list->cursel, 2);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 9, 0), LB_ERR);   // outside the list: nothing changes
    EXPECT_EQ(list->list->cursel, 2);
}

TEST_F(ListingTest, OneListingReadsAnUnchangedFolderOnceAndAFreshOneTwice)
{
    tree.MakeDir("old/sub");
    tree.WriteFile("old/a.wav", std::string("x"));
    // The folder is aged after its contents are made, because making them would set its mtime to
    // now again.
    AgeFolder(tree.Path("old"));
    // The watch starts after the setup, so only the listing's opens are counted.
    FolderReads reads(tree.Path("old"));
    ASSERT_TRUE(reads.Ok());
    const std::vector<std::string> want = {"[-c-]", "[-d-]", "[..]", "[sub]", "a.wav"};

    List("c:\\old\\*.*", "c:\\old\\*.wav");
    EXPECT_EQ(Shown(), want);
    EXPECT_EQ(reads.Take(), 1) << "the files pass reuses the read of the directories pass";
    EXPECT_EQ(list->list->dirSnapshot.Count(), 0u) << "the read is not kept after the listing";

    // The read serves the next pass only: a listing after a reset reads anew.
    List("c:\\old\\*.*", "c:\\old\\*.wav");
    EXPECT_EQ(reads.Take(), 1);
    // A reset between the two passes discards the folder read, so the files pass must read again:
    // two opens.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_DIR, kDirsAndDrives, reinterpret_cast<LPARAM>("c:\\old\\*.*"));
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\old\\*.wav"));
    EXPECT_EQ(reads.Take(), 2);
    // The second reset removed the folder pass's entries, leaving the file alone.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a.wav"}));

    // Changed just now: a change within the same timestamp tick would not
    // show in its times, so each pass reads for itself.
    tree.WriteFile("old/b.wav", std::string("x"));
    List("c:\\old\\*.*", "c:\\old\\*.wav");
    EXPECT_EQ(reads.Take(), 2);
    EXPECT_EQ(Shown().back(), "b.wav");
    EXPECT_EQ(list->list->dirSnapshot.Count(), 0u);
}

// Changes made between the two passes, three of them with the folder's mtime put back, must still
// show in the files pass. The last case swaps in a different folder under the same name and mtime.
TEST_F(ListingTest, AChangeBetweenTheTwoPassesIsListed)
{
    struct Case {
        const char* what;
        void (*change)(const TempTree&);
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a file added", [](const TempTree& t) { t.WriteFile("f/new.wav", std::string("x")); }, {"a.wav", "new.wav"}},
        {"a file added, mtime put back",
         [](const TempTree& t) {
             timespec m = MtimeOf(t.Path("f"));
             t.WriteFile("f/new.wav", std::string("x"));
             SetMtime(t.Path("f"), m);
         },
         {"a.wav", "new.wav"}},
        {"a file removed, mtime put back",
         [](const TempTree& t) {
             timespec m = MtimeOf(t.Path("f"));
             unlink(t.Path("f/a.wav").c_str());
             SetMtime(t.Path("f"), m);
         },
         {}},
        {"the folder replaced by one with the same mtime",
         [](const TempTree& t) {
             timespec m = MtimeOf(t.Path("f"));
             rename(t.Path("f").c_str(), t.Path("f.old").c_str());
             t.MakeDir("f");
             t.WriteFile("f/other.wav", std::string("x"));
             SetMtime(t.Path("f"), m);
         },
         {"other.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are removed on every round, because the last case leaves f.old behind.
        std::filesystem::remove_all(tree.Path("f"));
        std::filesystem::remove_all(tree.Path("f.old"));
        tree.MakeDir("f");
        tree.WriteFile("f/a.wav", std::string("x"));
        // Aged so that, without the change, the files pass could reuse the folder pass's read.
        AgeFolder(tree.Path("f"));
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        SendMessageA(list, LB_DIR, kDirsAndDrives, reinterpret_cast<LPARAM>("c:\\f\\*.*"));
        c.change(tree);
        SendMessageA(list, LB_DIR, kFiles, reinterpret_cast<LPARAM>("c:\\f\\*.wav"));
        std::vector<std::string> files;
        // Keeps only files; the drives, the way up and the folders all begin with a bracket.
        for (const std::string& shown : Shown())
            if (shown[0] != '[')
                files.push_back(shown);
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(ListingTest, NamesOfTheLongestLengthAreListedAndDecodedWhole)
{
    const std::string file = std::string(251, 'f') + ".WAV";   // 255 bytes, the most a name holds
    const std::string folder(255, 'd');
    tree.WriteFile(file, std::string("x"));
    tree.MakeDir(folder);
    // The folder's entry is 257 bytes with its brackets, so the list itself holds names longer
    // than a name can be.
    List("c:\\*.*", "c:\\*.wav");
    ASSERT_EQ(Shown(), (std::vector<std::string>{"[-c-]", "[-d-]", "[" + folder + "]", file}));
    EXPECT_EQ(Decode(2), folder + "\\");   // 256 bytes: fits the count of 260
    EXPECT_EQ(Decode(3), file);
}

TEST_F(ListingTest, AHundredThousandFilesAreListedOnceEachInTheListOrder)
{
    constexpr int kFiles = 100000;
    tree.MakeDir("many/sub");
    std::vector<std::string> names;
    // (i * 7919) % kFiles takes each value 0 to 99999 exactly once, because 7919 shares no factor
    // with 100000, so every name is unique. i = 0 gives "Kick_000000.WAV" and i = 1 gives
    // "kick_007919.wav".
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        // Shared prefixes, mixed case, a shuffled order of creation.
        std::snprintf(name, sizeof name, "%s_%06d.%s", (i % 3) ? "kick" : "Kick", (i * 7919) % kFiles,
                      (i % 5) ? "wav" : "WAV");
        names.push_back(name);
        int fd = open(tree.Path("many/" + names.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // Fails the *.wav spec, so it must not be counted.
    tree.WriteFile("many/notes.txt", std::string("x"));
    // Aged so the listing may reuse its single read of the folder.
    AgeFolder(tree.Path("many"));

    List("c:\\many\\*.*", "c:\\many\\*.wav");
    std::vector<std::string> shown = Shown();
    // The names are unique, so a plain sort leaves no ties whose order could differ from the
    // list's.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ListBoxItems::Less(a, b); });
    // The four bracketed entries come first because the list sorts symbols before letters.
    names.insert(names.begin(), {"[-c-]", "[-d-]", "[..]", "[sub]"});
    EXPECT_EQ(shown.size(), names.size());
    EXPECT_TRUE(shown == names);   // not printed: 100,000 lines
    // Index kFiles + 3 is the last row, since four bracketed rows come before the files.
    EXPECT_EQ(Decode(kFiles + 3), names.back());
}
