// WinExec("explorer.exe"): the file manager is found on PATH, started on
// the home folder without waiting, and nothing is left to reap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/winapi/WinExec.h"
#include "support/TempTree.h"

namespace {

class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getenv may return null, which cannot initialise a std::string, hence the check.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        tree.MakeDir("bin");
        tree.MakeDir("other");
        tree.MakeDir("home");
        // WinExec must open this folder, and the marker shows which path it passed.
        setenv("HOME", tree.Path("home").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        setenv("HOME", oldHome.c_str(), 1);
    }

    // A stand-in that writes its name and arguments to a marker file, after
    // a pause that WinExec must not wait for.
    void FakeProgram(const std::string& dir, const std::string& name, double sleepSeconds = 0)
    {
        // The script writes to a .tmp file and renames it, so the marker appears only once it is
        // complete and WaitForMarker never reads half a line.
        std::string script = "#!/bin/sh\n/bin/sleep " + std::to_string(sleepSeconds) + "\necho \"" + name +
                             " $*\" > '" + tree.Path("marker") + ".tmp'\n/bin/mv '" + tree.Path("marker") + ".tmp' '" +
                             tree.Path("marker") + "'\n";
        tree.WriteFile(dir + "/" + name, script);
        chmod(tree.Path(dir + "/" + name).c_str(), 0755);
    }
    std::string WaitForMarker()
    {
        // Waits up to 200 × 25 ms = 5 seconds for the marker.
        for (int i = 0; i < 200 && !std::filesystem::exists(tree.Path("marker")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::string s = tree.ReadFile("marker");
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // waitpid(-1, ..., WNOHANG) fails with ECHILD only when the process has no children, running
    // or unreaped.
    static bool NoChildrenLeft()
    {
        errno = 0;
        return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    }

    TempTree tree;
    std::string oldPath, oldHome;
};

}   // namespace

TEST_F(WinExecTest, StartsXdgOpenOnTheHomeFolderWithoutWaitingOrLeavingAZombie)
{
    // xdg-open takes one second before it writes. nautilus is on PATH as well, but xdg-open comes
    // first among the candidates.
    FakeProgram("bin", "xdg-open", 1.0);
    FakeProgram("bin", "nautilus");
    setenv("PATH", tree.Path("bin").c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_GT(WinExec("explorer.exe", SW_SHOW), 31u);
    auto took = std::chrono::steady_clock::now() - start;
    // 900 ms is below the one-second pause in the fake xdg-open, so a call that waited would fail
    // here.
    EXPECT_LT(took, std::chrono::milliseconds(900)) << "waited for the file manager";
    EXPECT_TRUE(NoChildrenLeft());
    EXPECT_EQ(WaitForMarker(), "xdg-open " + tree.Path("home"));
}

TEST_F(WinExecTest, FallsBackToAFileManagerOnPath)
{
    FakeProgram("other", "thunar");
    // An xdg-open that is not executable is passed over, and the search goes on down PATH and the
    // candidates.
    tree.WriteFile("bin/xdg-open", "not executable");
    setenv("PATH", (tree.Path("bin") + ":" + tree.Path("other")).c_str(), 1);
    EXPECT_GT(WinExec("explorer.exe", SW_SHOW), 31u);
    EXPECT_EQ(WaitForMarker(), "thunar " + tree.Path("home"));
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(WinExecTest, NothingToStartGivesFileNotFound)
{
    setenv("PATH", tree.Path("bin").c_str(), 1);
    // With an empty bin and nothing else on PATH, no candidate exists and WinExec returns 2.
    EXPECT_EQ(WinExec("explorer.exe", SW_SHOW), 2u);
    // A program that cannot be executed (a script with no interpreter) is
    // skipped like a missing one.
    tree.WriteFile("bin/xdg-open", "#!/nonexistent/interpreter\n");
    chmod(tree.Path("bin/xdg-open").c_str(), 0755);
    EXPECT_EQ(WinExec("explorer.exe", SW_SHOW), 2u);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(WinExecTest, TheCandidatesStartWithXdgOpenAndAllOpenTheHomeFolder)
{
    auto commands = FileManagerCommands("/home/ann");
    // Another name is taken from the home folder here; no file system is touched.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"xdg-open", "/home/ann"}));
    for (const auto& c : commands)
        EXPECT_EQ(c.back(), "/home/ann");
}

TEST_F(WinExecTest, FindOnPathTakesTheFirstExecutableFile)
{
    FakeProgram("other", "fm");
    tree.MakeDir("bin/fm");   // a directory of that name is no program
    // The empty element between "::" is passed over, and bin/fm is a directory, so the match is in
    // other.
    std::string path = tree.Path("bin") + "::" + tree.Path("other");
    EXPECT_EQ(FindOnPath("fm", path), tree.Path("other") + "/fm");
    EXPECT_EQ(FindOnPath("absent", path), "");
    // A name that is already a path is returned as it is, even with an empty PATH.
    EXPECT_EQ(FindOnPath(tree.Path("other/fm"), ""), tree.Path("other/fm"));
}
