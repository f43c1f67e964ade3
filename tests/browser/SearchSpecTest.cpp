/*
 * Checks the search-spec helpers: the texts derived from a spec such as "c:\\*.wav", how a decoded
 * list entry is classified, and which spec a move to an entry leads to. It also checks what
 * listing a spec puts into a list box model. The listing tests build a dialog and list models over
 * a temporary tree mapped as drive c, call ListSearchSpec or RelistSearchSpec, and read back the
 * items' texts. Message boxes are recorded instead of shown. The step into a locked folder runs in
 * a child process as an ordinary user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "browser/SearchSpec.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/Window.h"
#include "support/ChildReport.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

// Each spec yields a directory and a prefix that both end at the last backslash, and a pattern
// that swaps the mask after that backslash for "*.*".
TEST(SearchSpec, DerivedTextsAreCutByLength)
{
    struct Case {
        const char* spec;
        const char* directory;
        const char* pattern;
        const char* prefix;
    } cases[] = {
        {"c:\\*.wav", "c:\\", "c:\\*.*", "c:\\"},
        {"c:\\sub\\*.wav", "c:\\sub\\", "c:\\sub\\*.*", "c:\\sub\\"},
        {"c:\\a\\b\\*.wav", "c:\\a\\b\\", "c:\\a\\b\\*.*", "c:\\a\\b\\"},
        {"d:\\my.dir\\*.wav", "d:\\my.dir\\", "d:\\my.dir\\*.*", "d:\\my.dir\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryPart(c.spec), c.directory) << c.spec;
        EXPECT_EQ(ListingPattern(c.spec), c.pattern) << c.spec;
        EXPECT_EQ(CreateDirectoryPrefix(c.spec), c.prefix) << c.spec;
    }
    EXPECT_EQ(SamplePath("c:\\sub\\*.wav", "x.wav"), "c:\\sub\\x.wav");
    EXPECT_EQ(SamplePath("c:\\sub\\*.wav", ""), "c:\\sub\\");   // nothing selected: the folder itself
    // Without a backslash there is no directory to put before a new folder's name.
    EXPECT_EQ(CreateDirectoryPrefix("no separator"), "");
}

// Only the last character counts: a colon marks a drive and a backslash a folder, except for
// exactly "..\\", which is the parent; "..", with neither, is a file.
TEST(SearchSpec, EntriesAreClassifiedByTheirLastCharacter)
{
    struct Case {
        const char* decoded;
        EntryKind kind;
    } cases[] = {
        {"c:", EntryKind::kDrive},
        {"..\\", EntryKind::kParent},
        {"sub\\", EntryKind::kSubdirectory},
        {"my.dir\\", EntryKind::kSubdirectory},
        {"...\\", EntryKind::kSubdirectory},
        {".\\", EntryKind::kSubdirectory},
        {"x.wav", EntryKind::kFile},
        {"", EntryKind::kFile},
        {"..", EntryKind::kFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyEntry(c.decoded), c.kind) << '"' << c.decoded << '"';
}

// A subdirectory is appended before the mask and the parent drops the last folder. A drive goes to
// that drive's root. A file leaves the spec unchanged.
TEST(SearchSpec, MovesGiveTheNextSpec)
{
    struct Case {
        const char* spec;
        const char* decoded;
        const char* next;
    } cases[] = {
        {"c:\\*.wav", "sub\\", "c:\\sub\\*.wav"},
        {"c:\\a\\b\\*.wav", "..\\", "c:\\a\\*.wav"},
        {"c:\\sub\\*.wav", "..\\", "c:\\*.wav"},
        {"c:\\a\\b\\*.wav", "d:", "d:\\*.wav"},   // the drive's root, not where we were there
        {"c:\\*.wav", "my.dir\\", "c:\\my.dir\\*.wav"},
        {"c:\\x\\*.wav", "...\\", "c:\\x\\...\\*.wav"},
        {"c:\\*.wav", "..\\", "c:\\*.wav"},   // nothing above a root: stay
        {"c:\\sub\\*.wav", "x.wav", "c:\\sub\\*.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextSearchSpec(c.spec, c.decoded), c.next) << c.spec << " + " << c.decoded;
}

TEST(SearchSpec, ListingSendsDirectoriesThenFilesAndRelistingEmptiesFirst)
{
    TempTree tree;
    tree.MakeDir("sub");
    tree.WriteFile("sub/a.wav", std::string("x"));
    tree.WriteFile("top.wav", std::string("x"));
    ScopedDriveMap drives({{'c', tree.Root()}});
    HWND dialog = CreateWindowModel("dialog", "", 0, 0, nullptr, RECT{});
    HWND list = CreateWindowModel("listbox", "", LBS_SORT | LBS_NOTIFY, 3004, dialog, RECT{});

    // Judging by the expected items, the start spec lists c's root.
    ListSearchSpec(list, kStartSearchSpec);
    auto texts = [&] {
        std::vector<std::string> v;
        for (const auto& it : list->list->items)
            v.push_back(it.text);
        return v;
    };
    // LBS_SORT is set, yet the drive entry comes first, then the folders in brackets, then the
    // files.
    EXPECT_EQ(texts(), (std::vector<std::string>{"[-c-]", "[sub]", "top.wav"}));
    // After relisting, top.wav and "[sub]" are gone, so the list is emptied before it is filled
    // again.
    RelistSearchSpec(list, NextSearchSpec(kStartSearchSpec, "sub\\"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"[-c-]", "[..]", "a.wav"}));

    DestroyWindow(dialog);
}

TEST(SearchSpec, AFolderThatCannotBeReadIsReportedOncePerEntryAndLeavesAWayUp)
{
    TempTree tree;
    tree.MakeDir("locked/inner");
    tree.WriteFile("locked/x.wav", std::string("x"));
    tree.WriteFile("top.wav", std::string("x"));
    // The root must stay searchable so that the child can reach "locked", whose mode 0 makes only
    // its contents unreadable.
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("locked").c_str(), 0);
    ScopedDriveMap drives({{'c', tree.Root()}});
    HWND dialog = CreateWindowModel("dialog", "", 0, 0, nullptr, RECT{});
    HWND list = CreateWindowModel("listbox", "", LBS_SORT | LBS_NOTIFY, 3004, dialog, RECT{});
    auto texts = [&] {
        std::vector<std::string> v;
        for (const auto& it : list->list->items)
            v.push_back(it.text);
        return v;
    };

    {
        RecordingMessageBoxes boxes;
        RelistSearchSpec(list, "c:\\gone\\*.wav");
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"c:\\gone\\: No such file or directory"}));
        // A missing folder still leaves the drive and "[..]" entries, so the user can leave it.
        EXPECT_EQ(texts(), (std::vector<std::string>{"[-c-]", "[..]"}));
        boxes.shown.clear();
        RelistSearchSpec(list, NextSearchSpec("c:\\gone\\*.wav", "..\\"));
        // Moving up from the missing folder lands on the root, and the root lists without a box.
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(texts(), (std::vector<std::string>{"[-c-]", "[locked]", "top.wav"}));
    }

    // Root reads any folder: enter the locked one as an ordinary user.
    const ChildReport child = RunAsOrdinaryUser([&]() -> std::string {
        RecordingMessageBoxes boxes;
        RelistSearchSpec(list, NextSearchSpec(kStartSearchSpec, "locked\\"));
        if (boxes.shown != std::vector<std::string>{"c:\\locked\\: Permission denied"})
            return "not one box with the folder and the cause";
        return texts() == std::vector<std::string>{"[-c-]", "[..]"} ? "ok" : "wrong entries";
    });
    // The child's text only counts if the child ran to its end.
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.text, "ok");

    DestroyWindow(dialog);
}
