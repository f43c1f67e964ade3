// _mkdir on drive paths: one directory exactly as named, the usual
// failures, and no way above a drive's root with "..".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/winapi/DriveMap.h"
#include "platform/winapi/MakeDirectory.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

// Both drives lie in one temporary tree, so a path that climbs above a drive's root could reach
// the other drive or the tree's own top if it were allowed.
class MakeDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.MakeDir("c/samples");
        tree.MakeDir("d");
        // A plain file, for the EEXIST and ENOTDIR rows.
        tree.WriteFile("c/file", "x");
        drives.Install({{'c', tree.Path("c")}, {'d', tree.Path("d")}});
    }

    bool IsDir(const std::string& relative) const { return std::filesystem::is_directory(tree.Path(relative)); }

    TempTree tree;
    ScopedDriveMap drives;
};

}   // namespace

TEST_F(MakeDirectoryTest, CreatesOneDirectoryExactlyAsNamed)
{
    struct Row {
        const char* name;
        const char* made;
    } rows[] = {
        {"c:\\samples\\new", "c/samples/new"},
        {"C:/samples/fwd", "c/samples/fwd"},
        {"c:\\samples\\ trailing ", "c/samples/ trailing "},
        {"c:\\samples\\..\\samples\\back", "c/samples/back"},
        {"d:\\top", "d/top"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(_mkdir(r.name), 0);
        EXPECT_TRUE(IsDir(r.made));
    }
}

TEST_F(MakeDirectoryTest, FailsWithMinusOneAndTheCause)
{
    struct Row {
        const char* name;
        int error;
    } rows[] = {
        {"c:\\samples", EEXIST},
        {"c:\\file", EEXIST},
        {"c:\\missing\\child", ENOENT},
        {"c:\\file\\child", ENOTDIR},
        {"", ENOENT},
        {"q:\\nodrive", ENOENT},
        {"c:relative", ENOENT},
        // Above the drive's root: refused even where the folder exists.
        {"d:\\..\\c\\escaped", EACCES},
        {"d:\\a\\..\\..\\escaped", EACCES},
        {"c:\\..\\d\\escaped", EACCES},
        {"d:/../escaped", EACCES},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared first, so an errno left by an earlier row cannot pass this one.
        errno = 0;
        EXPECT_EQ(_mkdir(r.name), -1);
        EXPECT_EQ(errno, r.error);
    }
    // The refused escapes made nothing in any place they could have reached.
    EXPECT_FALSE(IsDir("c/escaped"));
    EXPECT_FALSE(IsDir("escaped"));
    EXPECT_FALSE(IsDir("d/escaped"));
}

TEST_F(MakeDirectoryTest, ARelativeNameIsMadeInTheCurrentDirectory)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(tree.Path("c/samples").c_str()), 0);
    int made = _mkdir("rel");
    // Climbs three levels from c/samples, which leaves the tree, and is expected to fail.
    int climbed = _mkdir("..\\..\\..\\out");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(IsDir("c/samples/rel"));
    EXPECT_EQ(climbed, -1);
    EXPECT_FALSE(IsDir("out"));
}

TEST_F(MakeDirectoryTest, AReadOnlyParentFails)
{
    // A root user passes the permission check, so the failure could not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(chmod(tree.Path("c/samples").c_str(), 0555), 0);
    errno = 0;
    EXPECT_EQ(_mkdir("c:\\samples\\new"), -1);
    EXPECT_EQ(errno, EACCES);
}
