/*
 * Tests of CFile against real files in a temporary tree that is mapped as drive c, each opened by
 * its drive path. They cover reading, seeking and positional reads, refusal of anything but a
 * regular file, truncating create, a held file blocking a second create, and errors thrown as heap
 * exception pointers carrying cause, errno and name. A child process tests that a write over the
 * file size limit reports a full disk.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "platform/framework/CFile.h"
#include "platform/winapi/DriveMap.h"
#include "support/ChildReport.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

class FileTest : public ::testing::Test {
protected:
    TempTree tree;
    // Members are built in declaration order, so the tree's root exists before the mapping to it
    // is made.
    ScopedDriveMap drives{{{'c', tree.Root()}}};
};

// Seek returns the new position. A read near the end returns only the bytes left (offset 8 of 10
// gives 2), and the next read returns 0.
TEST_F(FileTest, ReadsSeeksAndMeasuresARegularFile)
{
    tree.WriteFile("a.bin", std::string("0123456789"));
    CFile f;
    ASSERT_TRUE(f.Open("c:\\a.bin", CFile::modeRead));
    EXPECT_EQ(f.GetLength(), 10u);
    EXPECT_EQ(f.Seek(4, CFile::begin), 4);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "456");
    f.Seek(8, CFile::begin);
    EXPECT_EQ(f.Read(buf, 8), 2u);   // short read at the end
    EXPECT_EQ(f.Read(buf, 8), 0u);
}

// ReadAt reads from a given offset and leaves the file position at 0. GetLengthAtOpen stays at the
// size the file had when opened, even though later bytes can still be read.
TEST_F(FileTest, ReadAtLeavesThePositionAndKnowsTheLengthFromTheOpen)
{
    tree.WriteFile("a.bin", std::string("0123456789"));
    CFile f;
    ASSERT_TRUE(f.Open("c:\\a.bin", CFile::modeRead));
    EXPECT_EQ(f.GetLengthAtOpen(), 10u);
    char buf[16] = {};
    EXPECT_EQ(f.ReadAt(6, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "678");
    EXPECT_EQ(f.ReadAt(7, buf, 16), 3u);   // short at the end
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(f.ReadAt(12, buf, 4), 0u);
    EXPECT_EQ(f.Read(buf, 2), 2u);   // the position is still the start
    EXPECT_EQ(std::string(buf, 2), "01");
    // Grown after the open: the old length stays, the new bytes are read.
    tree.WriteFile("b.bin", std::string("abc"));
    CFile g;
    ASSERT_TRUE(g.Open("c:\\b.bin", CFile::modeRead));
    // The file is grown through stdio while g is already open, from 3 bytes to 8.
    FILE* grow = std::fopen(tree.Path("b.bin").c_str(), "ab");
    ASSERT_NE(grow, nullptr);
    std::fputs("defgh", grow);
    std::fclose(grow);
    EXPECT_EQ(g.GetLengthAtOpen(), 3u);
    // From offset 1 of the 8-byte file, 7 bytes remain, so the read returns 7 even though the
    // length at open was 3.
    EXPECT_EQ(g.ReadAt(1, buf, 16), 7u);
    EXPECT_EQ(std::string(buf, 7), "bcdefgh");
    g.Close();
    try {
        g.ReadAt(0, buf, 1);
        FAIL() << "a read of a closed file did not throw";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, EBADF);
        e->Delete();
    }
}

// A missing file is fileNotFound and a directory is accessDenied. A FIFO, an unmapped drive and an
// empty path are badPath. Each exception keeps the path as it was given.
TEST_F(FileTest, OpenForReadingRefusesAllButRegularFilesWithoutBlocking)
{
    tree.MakeDir("dir.wav");
    ASSERT_EQ(mkfifo(tree.Path("fifo.wav").c_str(), 0600), 0);
    struct Case {
        const char* path;
        int cause;
    } cases[] = {
        {"c:\\missing.wav", CFileException::fileNotFound},
        {"c:\\dir.wav", CFileException::accessDenied},
        {"c:\\fifo.wav", CFileException::badPath},
        {"z:\\nodrive.wav", CFileException::badPath},
        {"", CFileException::badPath},
    };
    for (const Case& c : cases) {
        // A FIFO with no writer would block a plain open forever.
        auto opened = std::async(std::launch::async, [&] {
            CFile f;
            CFileException e;
            BOOL ok = f.Open(c.path, CFile::modeRead, &e);
            return std::make_pair(ok, e);
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.path << " hung";
        auto [ok, e] = opened.get();
        EXPECT_FALSE(ok) << c.path;
        EXPECT_EQ(e.m_cause, c.cause) << c.path;
        EXPECT_EQ(e.m_strFileName, c.path);
    }
    CFile f;
    // Without an exception object, a failed open just returns FALSE.
    EXPECT_FALSE(f.Open("c:\\missing.wav", CFile::modeRead));   // no exception object: still no throw
}

// Create cuts the 1000-byte file down to what is written, a zero-length write is allowed, and a
// create in a missing folder fails.
TEST_F(FileTest, CreateEmptiesAnExistingFileAndWritesAll)
{
    tree.WriteFile("out.wav", std::string(1000, 'x'));
    {
        CFile f;
        ASSERT_TRUE(f.Open("c:\\out.wav", CFile::modeCreate | CFile::modeWrite));
        f.Write("abc", 3);
        f.Write("", 0);
        f.Close();
    }
    EXPECT_EQ(tree.ReadFile("out.wav"), "abc");
    CFile bad;
    EXPECT_FALSE(bad.Open("c:\\no\\such\\dir\\out.wav", CFile::modeCreate | CFile::modeWrite));
}

// While src holds the file for reading, a create on the same path fails with sharingViolation and
// leaves the contents untouched.
TEST_F(FileTest, AFileHeldOpenCannotBeOpenedAgainSoItIsNotEmptied)
{
    tree.WriteFile("src.wav", std::string("precious"));
    CFile src;
    ASSERT_TRUE(src.Open("c:\\src.wav", CFile::modeRead));
    CFile dst;
    CFileException e;
    EXPECT_FALSE(dst.Open("c:\\src.wav", CFile::modeCreate | CFile::modeWrite, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(tree.ReadFile("src.wav"), "precious");
    src.Close();
    EXPECT_TRUE(dst.Open("c:\\src.wav", CFile::modeRead));   // released by Close
}

// A seek before the start gives EINVAL, a write to a file opened for reading gives EBADF, and the
// error message includes the drive path.
TEST_F(FileTest, ErrorsThrowWithCauseErrnoAndName)
{
    tree.WriteFile("a.bin", std::string("x"));
    CFile f;
    ASSERT_TRUE(f.Open("c:\\a.bin", CFile::modeRead));
    try {
        f.Seek(-5, CFile::begin);
        FAIL() << "seek before the start did not throw";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, EINVAL);
        EXPECT_EQ(e->m_strFileName, "c:\\a.bin");
        EXPECT_NE(std::string(e->GetErrorMessage()).find("c:\\a.bin"), std::string::npos);
        e->Delete();
    }
    try {
        f.Write("y", 1);   // opened read-only
        FAIL() << "write to a read-only file did not throw";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, EBADF);
        e->Delete();
    }
}

// With RLIMIT_FSIZE at 4096, the second 3000-byte write passes the limit. Going past the limit
// normally raises SIGXFSZ, so the child must report a diskFull cause with EFBIG rather than be
// killed by that signal. Running in a child keeps the limit and any signal away from the test
// process.
TEST_F(FileTest, AWriteBeyondTheFileSizeLimitThrowsDiskFullInsteadOfKillingTheProcess)
{
    const ChildReport child = RunInChild([&] {
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        CFile f;
        if (!f.Open("c:\\big.wav", CFile::modeCreate | CFile::modeWrite))
            return std::string("not created");
        std::string block(3000, 'z');
        f.Write(block.data(), 3000);
        std::string outcome = "no exception";
        try {
            f.Write(block.data(), 3000);
        } catch (CFileException* e) {
            outcome = e->m_cause == CFileException::diskFull && e->m_lOsError == EFBIG ? "disk full" : "another cause";
            e->Delete();
        }
        // Abort gives up on the file, which must leave neither big.wav nor any temporary file in
        // the tree.
        f.Abort();
        return outcome;
    });
    ASSERT_TRUE(child.exited) << "killed by signal " << child.signal;
    EXPECT_EQ(child.text, "disk full");
    // A created file that could not be written whole never takes its place.
    EXPECT_FALSE(std::filesystem::exists(tree.Path("big.wav")));
    EXPECT_TRUE(std::filesystem::is_empty(tree.Root()));   // nor is a temporary file left
}
