// The sample copy on real files: sizes around the 128000-byte block, what
// an existing destination keeps (its bytes, owner, group, mode, links, ACL
// and attributes), names up to the file system's limit, destinations that
// are the source under another name, case or mount or not a plain file, and
// errors met half way (a read error, a file size limit, a full stick, a
// file system that drops out) that must leave the source whole and the old
// destination as it was or say where it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/CFile.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/ReplacementFile.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/GlobalMemory.h"
#include "sample/WaveSample.h"
#include "support/ChildReport.h"
#include "support/FatImage.h"
#include "support/FuseMirror.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

constexpr size_t kBlockBytes = 128000;

// Bytes that differ from block to block, so a repeated or lost block shows.
std::string Pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// What the file system of a test refuses, as media do: the errno, or 0.
struct Refusals {
    int fchmod = 0;
    int fchown = 0;
    int fsync = 0;
    int renameOver = 0;   // a rename onto an existing file
    int renameNew = 0;    // a rename or link that gives the new file the user's name
    int renameBack = 0;   // the old file's return from where it stepped aside
    int tmpfile = 0;      // a file without a name (O_TMPFILE)
    int create = 0;       // any new file in the folder (a full root folder on FAT)
    int writeOver = 0;    // a write from a private copy into an existing file, after its first block
};
Refusals g_refuse;
// Hidden names an existing file was renamed to: where it stepped aside.
std::set<std::string> g_asides;

bool Hidden(const char* path) { return std::filesystem::path(path).filename().string()[0] == '.'; }

int RefusingFchmod(int fd, mode_t mode)
{
    if (g_refuse.fchmod)
        return errno = g_refuse.fchmod, -1;
    return ::fchmod(fd, mode);
}
int RefusingFchown(int fd, uid_t uid, gid_t gid)
{
    if (g_refuse.fchown)
        return errno = g_refuse.fchown, -1;
    return ::fchown(fd, uid, gid);
}
int RefusingFsync(int fd)
{
    if (g_refuse.fsync)
        return errno = g_refuse.fsync, -1;
    return ::fsync(fd);
}
int RefusingRename(const char* from, const char* to)
{
    struct stat st;
    if (g_asides.count(from)) {
        if (g_refuse.renameBack)
            return errno = g_refuse.renameBack, -1;
    } else if (Hidden(from) && !Hidden(to) && g_refuse.renameNew) {
        return errno = g_refuse.renameNew, -1;
    }
    if (g_refuse.renameOver && lstat(to, &st) == 0)
        return errno = g_refuse.renameOver, -1;
    if (::rename(from, to) != 0)
        return -1;
    if (!Hidden(from) && Hidden(to))
        g_asides.insert(to);
    return 0;
}
int RefusingLinkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (g_refuse.renameNew && !Hidden(to))
        return errno = g_refuse.renameNew, -1;
    return ::linkat(fromDir, from, toDir, to, flags);
}
int RefusingOpen(const char* path, int flags, mode_t mode)
{
    if (g_refuse.tmpfile && (flags & O_TMPFILE) == O_TMPFILE)
        return errno = g_refuse.tmpfile, -1;
    if (g_refuse.create)
        return errno = g_refuse.create, -1;
    return ::open(path, flags, mode);
}
ssize_t RefusingPwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    if (g_refuse.writeOver && offset >= static_cast<off_t>(kBlockBytes))
        return errno = g_refuse.writeOver, -1;
    return ::pwrite(fd, buffer, count, offset);
}

void InstallRefusingCalls()
{
    ReplacementFileCalls& calls = ReplacementFile::Calls();
    calls.fchmod = RefusingFchmod;
    calls.fchown = RefusingFchown;
    calls.fsync = RefusingFsync;
    calls.rename = RefusingRename;
    calls.linkat = RefusingLinkat;
    calls.open = RefusingOpen;
    calls.pwrite = RefusingPwrite;
}

struct FileState {
    std::string bytes;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t ino = 0;
    nlink_t links = 0;
};

FileState StateOf(const std::string& path)
{
    FileState f;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return f;
    f.uid = st.st_uid;
    f.gid = st.st_gid;
    f.mode = st.st_mode & 07777;
    f.ino = st.st_ino;
    f.links = st.st_nlink;
    std::ifstream in(path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return f;
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(folder))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// A name of exactly n bytes ending in ".wav".
std::string NameOfLength(size_t n) { return std::string(n - 4, 'n') + ".wav"; }

// Another user than the ordinary one and root, and a group neither is in.
constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOtherGroup = 4321;

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.MakeDir("src");
        tree.MakeDir("dst");
        drives.Install({{'c', tree.Root()}, {'e', "/dev"}});
    }
    void TearDown() override
    {
        ReplacementFile::Calls() = ReplacementFile::SystemCalls();
        g_refuse = Refusals();
        g_asides.clear();
    }

    std::unique_ptr<CWaveSample> Sample(const std::string& bytes)
    {
        tree.WriteFile("src/x.wav", bytes);
        return std::make_unique<CWaveSample>(CString("c:\\src\\x.wav"));
    }
    // Names in dst/ other than the ones a test made: left-over temporaries.
    std::vector<std::string> DstNames() const { return NamesIn(tree.Path("dst")); }
    // Lets an ordinary user read the source and reach the tree.
    void OpenToEveryone()
    {
        ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
        ASSERT_EQ(chmod(tree.Path("src").c_str(), 0755), 0);
        ASSERT_EQ(chmod(tree.Path("src/x.wav").c_str(), 0644), 0);
    }

    TempTree tree;
    ScopedDriveMap drives;
    RecordingMci mci;
    RecordingMessageBoxes boxes;
};

}   // namespace

TEST_F(CopyTest, CopiesEverySizeByteForByteAndReleasesTheBlock)
{
    const size_t sizes[] = {0, 1, kBlockBytes - 1, kBlockBytes, kBlockBytes + 1, kBlockBytes * 5 / 2, 3 * kBlockBytes};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        std::string bytes = Pattern(n, static_cast<unsigned>(n));
        auto s = Sample(bytes);
        mci.sent.clear();
        EXPECT_EQ(s->CopyTo("c:\\dst\\copy.wav"), 1);
        EXPECT_EQ(tree.ReadFile("dst/copy.wav"), bytes);
        EXPECT_EQ(s->m_hCopyBuffer, nullptr);
        EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
        // Stop opens a closed device first; the close then ends it.
        EXPECT_EQ(mci.Commands(),
                  (std::vector<std::string>{"open waveaudio!c:\\src\\x.wav alias sample", "close sample"}));
        EXPECT_FALSE(s->m_bOpen);
    }
}

TEST_F(CopyTest, StopsAPlayingSampleBeforeCopying)
{
    auto s = Sample(Pattern(10));
    s->m_bOpen = TRUE;
    s->m_bPlaying = TRUE;
    EXPECT_EQ(s->CopyTo("c:\\dst\\copy.wav"), 1);
    EXPECT_EQ(mci.Commands(), (std::vector<std::string>{"stop sample", "close sample"}));
    EXPECT_FALSE(s->m_bPlaying);
    EXPECT_FALSE(s->m_bOpen);
}

TEST_F(CopyTest, ReplacesALongerDestinationWholeAndKeepsItsPermissions)
{
    tree.WriteFile("dst/copy.wav", Pattern(3 * kBlockBytes, 9));
    ASSERT_EQ(chmod(tree.Path("dst/copy.wav").c_str(), 0640), 0);
    std::string bytes = Pattern(1000);
    auto s = Sample(bytes);
    EXPECT_EQ(s->CopyTo("c:\\dst\\copy.wav"), 1);
    EXPECT_EQ(tree.ReadFile("dst/copy.wav"), bytes);
    struct stat st;
    ASSERT_EQ(stat(tree.Path("dst/copy.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
}

TEST_F(CopyTest, ANewDestinationGetsTheUsualPermissions)
{
    mode_t old = umask(022);
    auto s = Sample(Pattern(10));
    EXPECT_EQ(s->CopyTo("c:\\dst\\new.wav"), 1);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(tree.Path("dst/new.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(CopyTest, ASymlinkDestinationIsWrittenThroughAndStaysALink)
{
    tree.WriteFile("dst/target.wav", "old");
    ASSERT_EQ(symlink("target.wav", tree.Path("dst/link.wav").c_str()), 0);
    std::string bytes = Pattern(kBlockBytes + 7);
    auto s = Sample(bytes);
    EXPECT_EQ(s->CopyTo("c:\\dst\\link.wav"), 1);
    struct stat st;
    ASSERT_EQ(lstat(tree.Path("dst/link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(tree.ReadFile("dst/target.wav"), bytes);
    EXPECT_EQ(DstNames(), (std::vector<std::string>{"link.wav", "target.wav"}));
}

TEST_F(CopyTest, TheSourceUnderAnyNameIsRefusedAndLeftAlone)
{
    const std::string bytes = Pattern(2 * kBlockBytes + 5);
    tree.MakeDir("src/sub");
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* dest;
    } rows[] = {
        {"same path", [] {}, "c:\\src\\x.wav"},
        {"other case of the drive, forward slashes", [] {}, "C:/src/x.wav"},
        {"climbing back", [] {}, "c:\\src\\sub\\..\\x.wav"},
        {"hard link", [&] { ASSERT_EQ(link(tree.Path("src/x.wav").c_str(), tree.Path("dst/hard.wav").c_str()), 0); },
         "c:\\dst\\hard.wav"},
        {"symlink", [&] { ASSERT_EQ(symlink(tree.Path("src/x.wav").c_str(), tree.Path("dst/soft.wav").c_str()), 0); },
         "c:\\dst\\soft.wav"},
        {"symlink to a symlink", [&] { ASSERT_EQ(symlink("soft.wav", tree.Path("dst/soft2.wav").c_str()), 0); },
         "c:\\dst\\soft2.wav"},
    };
    auto s = Sample(bytes);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.make();
        boxes.shown.clear();
        EXPECT_EQ(s->CopyTo(r.dest), 0);
        EXPECT_EQ(tree.ReadFile("src/x.wav"), bytes);
        EXPECT_EQ(s->m_hCopyBuffer, nullptr);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string(r.dest) + ": the file is in use by this program"});
    }
    EXPECT_EQ(DstNames(), (std::vector<std::string>{"hard.wav", "soft.wav", "soft2.wav"}));
}

TEST_F(CopyTest, ADestinationThatIsNoPlainFileIsRefusedAndLeftAlone)
{
    ASSERT_EQ(mkfifo(tree.Path("dst/fifo.wav").c_str(), 0644), 0);
    tree.MakeDir("dst/dir.wav");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = tree.Path("dst/sock.wav");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(symlink("/dev/full", tree.Path("dst/full.wav").c_str()), 0);

    struct Row {
        const char* dest;
        const char* path;
        mode_t type;
    } rows[] = {
        {"c:\\dst\\fifo.wav", "dst/fifo.wav", S_IFIFO},
        {"c:\\dst\\dir.wav", "dst/dir.wav", S_IFDIR},
        {"c:\\dst\\sock.wav", "dst/sock.wav", S_IFSOCK},
        {"c:\\dst\\full.wav", "dst/full.wav", S_IFCHR},
    };
    auto s = Sample(Pattern(100));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dest);
        boxes.shown.clear();
        EXPECT_EQ(s->CopyTo(r.dest), 0);
        struct stat st;
        ASSERT_EQ(stat(tree.Path(r.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, r.type);
        const std::string reason = std::strerror(r.type == S_IFDIR ? EISDIR : EINVAL);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string(r.dest) + ": " + reason});
    }
    boxes.shown.clear();
    EXPECT_EQ(s->CopyTo("e:\\full"), 0);
    EXPECT_EQ(s->CopyTo("e:\\null"), 0);
    EXPECT_EQ(boxes.shown.size(), 2u);
    close(sock);
    EXPECT_EQ(DstNames(), (std::vector<std::string>{"dir.wav", "fifo.wav", "full.wav", "sock.wav"}));
    EXPECT_TRUE(std::filesystem::is_empty(tree.Path("dst/dir.wav")));
}

TEST_F(CopyTest, FilesThatCannotBeOpenedGiveZeroCreateNothingAndSaySoOnce)
{
    auto s = Sample(Pattern(100));
    tree.WriteFile("dst/readonly.wav", "keep");
    ASSERT_EQ(chmod(tree.Path("dst/readonly.wav").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(tree.Path("src/fifo.wav").c_str(), 0644), 0);
    const std::string noEntry = std::strerror(ENOENT);
    struct Row {
        const char* source;
        const char* dest;
        std::string box;
    } rows[] = {
        {"c:\\src\\x.wav", "c:\\missing\\copy.wav", "c:\\missing\\copy.wav: " + noEntry},
        {"c:\\src\\x.wav", "z:\\copy.wav", "z:\\copy.wav: " + noEntry},
        {"c:\\src\\gone.wav", "c:\\dst\\copy.wav", "c:\\src\\gone.wav: " + noEntry},
        // Must not block waiting for a writer.
        {"c:\\src\\fifo.wav", "c:\\dst\\copy.wav", "c:\\src\\fifo.wav: " + std::string(std::strerror(EINVAL))},
        // Replacing a file must be allowed exactly where writing into it is.
        {"c:\\src\\x.wav", geteuid() != 0 ? "c:\\dst\\readonly.wav" : nullptr,
         "c:\\dst\\readonly.wav: " + std::string(std::strerror(EACCES))},
    };
    for (const Row& r : rows) {
        if (!r.dest)
            continue;
        SCOPED_TRACE(r.dest);
        boxes.shown.clear();
        s->m_strPath = r.source;
        EXPECT_EQ(s->CopyTo(r.dest), 0);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{r.box});
    }
    EXPECT_FALSE(std::filesystem::exists(tree.Path("missing")));
    EXPECT_EQ(tree.ReadFile("dst/readonly.wav"), "keep");
    EXPECT_EQ(DstNames(), std::vector<std::string>{"readonly.wav"});
}

TEST_F(CopyTest, AReadErrorLeavesTheOldDestinationAndIsShownOnce)
{
    tree.WriteFile("dst/copy.wav", "the user's old file");
    // Reading /proc/self/mem at offset 0 fails with EIO after a good open.
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("src/mem.wav").c_str()), 0);
    auto s = Sample(Pattern(100));
    s->m_strPath = "c:\\src\\mem.wav";
    EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("c:\\dst\\copy.wav"); }));
    EXPECT_EQ(tree.ReadFile("dst/copy.wav"), "the user's old file");
    EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], std::string("c:\\src\\mem.wav: ") + std::strerror(EIO));

    // The block stays until the next copy or the sample's end frees it.
    HGLOBAL left = s->m_hCopyBuffer;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(GlobalSize(left), kBlockBytes);
    s->m_strPath = "c:\\src\\x.wav";
    EXPECT_EQ(s->CopyTo("c:\\dst\\copy.wav"), 1);
    EXPECT_EQ(s->m_hCopyBuffer, nullptr);
    EXPECT_EQ(GlobalSize(left), 0u);

    s->m_strPath = "c:\\src\\mem.wav";
    EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("c:\\dst\\copy.wav"); }));
    left = s->m_hCopyBuffer;
    ASSERT_NE(left, nullptr);
    s.reset();
    EXPECT_EQ(GlobalSize(left), 0u);
}

// A write that runs into the file size limit (as a full disk would) ends
// the copy with the destination's name and the cause, in a child process
// that can take the limit.
TEST_F(CopyTest, AWriteErrorLeavesTheOldDestinationAndNamesIt)
{
    tree.WriteFile("dst/copy.wav", "the user's old file");
    const std::string bytes = Pattern(kBlockBytes * 5 / 2);
    auto s = Sample(bytes);
    const ChildReport child = RunInChild([&] {
        rlimit limit{kBlockBytes + 1000, kBlockBytes + 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string report;
        bool ok = AfxCallHandler([&] { report = "result " + std::to_string(s->CopyTo("c:\\dst\\copy.wav")); });
        if (!ok)
            report = boxes.shown.size() == 1 ? boxes.shown[0] : "boxes " + std::to_string(boxes.shown.size());
        return report + (s->m_hCopyBuffer ? "|block kept" : "|no block");
    });
    ASSERT_TRUE(child.exited) << "the child was killed (SIGXFSZ?)";
    const std::string& report = child.text;
    EXPECT_EQ(report, std::string("c:\\dst\\copy.wav: ") + std::strerror(EFBIG) + "|block kept");
    EXPECT_EQ(tree.ReadFile("dst/copy.wav"), "the user's old file");
    EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
}

// What FAT, exFAT, NTFS and FUSE media refuse must not cancel a copy where
// the bytes can still be written; what they cannot do must fail without a
// trace, with the old destination as it was and one box.
TEST_F(CopyTest, MediaThatRefuseAttributesFlushesOrRenamesStillGetWholeCopies)
{
    InstallRefusingCalls();
    const std::string bytes = Pattern(kBlockBytes + 11);
    auto s = Sample(bytes);
    struct Row {
        const char* what;
        Refusals refuse;
        int failsWith;   // 0: copied
    } rows[] = {
        {"fchmod ENOSYS (fusefat)", {ENOSYS, 0, 0, 0, 0}, 0},
        {"fchmod EPERM (vfat)", {EPERM, 0, 0, 0, 0}, 0},
        {"fchmod EOPNOTSUPP", {EOPNOTSUPP, 0, 0, 0, 0}, 0},
        {"fchown EPERM", {0, EPERM, 0, 0, 0}, 0},
        {"fsync EINVAL", {0, 0, EINVAL, 0, 0}, 0},
        {"fsync ENOSYS", {0, 0, ENOSYS, 0, 0}, 0},
        {"rename over a file EPERM", {0, 0, 0, EPERM, 0}, 0},
        {"rename over a file EEXIST", {0, 0, 0, EEXIST, 0}, 0},
        {"everything at once", {ENOSYS, EPERM, ENOSYS, EACCES, 0}, 0},
        {"fchmod EIO", {EIO, 0, 0, 0, 0}, EIO},
        {"fsync EIO", {0, 0, EIO, 0, 0}, EIO},
        {"no rename of the new file at all", {0, 0, 0, 0, EPERM}, EPERM},
        // A folder that may be written but takes no new file says why; the
        // old file is not written in place instead.
        {"no new file in a writable folder: EPERM (a full FAT root folder)", {0, 0, 0, 0, 0, 0, 0, EPERM}, EPERM},
    };
    for (const Row& r : rows) {
        // Each with files that have no name until they are whole, and without.
        for (int variant = 0; variant < 4; ++variant) {
            const bool existing = variant & 1;
            const bool tmpfile = variant & 2;
            SCOPED_TRACE(std::string(r.what) + (existing ? ", replacing" : ", new") +
                         (tmpfile ? "" : ", no unnamed files"));
            std::filesystem::remove(tree.Path("dst/copy.wav"));
            if (existing) {
                tree.WriteFile("dst/copy.wav", "the user's old file");
                ASSERT_EQ(chmod(tree.Path("dst/copy.wav").c_str(), 0640), 0);
            }
            g_refuse = r.refuse;
            g_refuse.tmpfile = tmpfile ? 0 : EOPNOTSUPP;
            boxes.shown.clear();
            // fchmod is refused only where an old file's bits are carried over.
            const bool fails = r.failsWith != 0 && (existing || r.refuse.fchmod == 0);
            // A failure at the open returns 0; one at the end throws: one box either way.
            int result = -1;
            AfxCallHandler([&] { result = s->CopyTo("c:\\dst\\copy.wav"); });
            EXPECT_EQ(result == 1, !fails);
            g_refuse = Refusals();
            if (!fails) {
                EXPECT_EQ(tree.ReadFile("dst/copy.wav"), bytes);
                EXPECT_TRUE(boxes.shown.empty());
                if (existing && r.refuse.fchmod == 0) {
                    struct stat st;
                    ASSERT_EQ(stat(tree.Path("dst/copy.wav").c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0640u);
                }
                EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
                continue;
            }
            EXPECT_EQ(boxes.shown,
                      std::vector<std::string>{std::string("c:\\dst\\copy.wav: ") + std::strerror(r.failsWith)});
            if (existing) {
                EXPECT_EQ(tree.ReadFile("dst/copy.wav"), "the user's old file");
                EXPECT_EQ(DstNames(), std::vector<std::string>{"copy.wav"});
            } else {
                EXPECT_TRUE(DstNames().empty());
            }
        }
    }
}

// Where the old file steps aside and neither the new file nor the old one
// can then take the name (a FUSE or network mount that drops out), the box
// names the hidden file that now holds the user's old one.
TEST_F(CopyTest, AnOldFileThatCannotGetItsNameBackIsNamedInTheBox)
{
    InstallRefusingCalls();
    auto s = Sample(Pattern(kBlockBytes + 3));
    for (bool tmpfile : {true, false}) {
        SCOPED_TRACE(tmpfile ? "unnamed new file" : "named new file");
        std::filesystem::remove_all(tree.Path("dst"));
        tree.MakeDir("dst");
        tree.WriteFile("dst/copy.wav", "the user's old file");
        g_refuse = Refusals();
        g_refuse.renameOver = EPERM;
        g_refuse.tmpfile = tmpfile ? 0 : EOPNOTSUPP;
        g_refuse.renameNew = ENOTCONN;
        g_refuse.renameBack = ENOTCONN;
        boxes.shown.clear();
        EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("c:\\dst\\copy.wav"); }));
        g_refuse = Refusals();
        const std::vector<std::string> names = DstNames();
        ASSERT_EQ(names.size(), 1u);
        const std::string aside = names[0];
        EXPECT_EQ(aside[0], '.');
        EXPECT_LE(aside.size(), 20u);
        EXPECT_EQ(tree.ReadFile("dst/" + aside), "the user's old file");
        ASSERT_EQ(boxes.shown.size(), 1u);
        const std::string& box = boxes.shown[0];
        EXPECT_EQ(box.rfind("c:\\dst\\copy.wav: " + std::string(std::strerror(ENOTCONN)) + "\n", 0), 0u) << box;
        EXPECT_NE(box.find("c:\\dst\\" + aside), std::string::npos) << box;
    }
}

// Every name the file system takes (255 bytes here) can be saved and
// replaced: nothing made beside it needs a longer name.
TEST_F(CopyTest, NamesUpToTheLimitAreSavedAndReplaced)
{
    InstallRefusingCalls();
    const std::string bytes = Pattern(kBlockBytes + 17);
    auto s = Sample(bytes);
    struct Row {
        const char* what;
        Refusals refuse;
    } rows[] = {
        {"unnamed new file", {}},
        {"no unnamed files", {0, 0, 0, 0, 0, 0, EOPNOTSUPP}},
        {"no rename over a file: the old one steps aside", {0, 0, 0, EPERM, 0, 0, 0}},
        {"neither", {0, 0, 0, EPERM, 0, 0, EOPNOTSUPP}},
    };
    for (const Row& r : rows) {
        for (size_t length : {250, 255}) {
            for (bool existing : {false, true}) {
                SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(length) + " bytes" +
                             (existing ? ", replacing" : ", new"));
                const std::string name = NameOfLength(length);
                std::filesystem::remove_all(tree.Path("dst"));
                tree.MakeDir("dst");
                if (existing)
                    tree.WriteFile("dst/" + name, "the user's old file");
                g_refuse = r.refuse;
                boxes.shown.clear();
                int result = -1;
                AfxCallHandler([&] { result = s->CopyTo(CString(("c:\\dst\\" + name).c_str())); });
                g_refuse = Refusals();
                EXPECT_EQ(result, 1);
                EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0];
                EXPECT_TRUE(tree.ReadFile("dst/" + name) == bytes);
                EXPECT_EQ(DstNames(), std::vector<std::string>{name});
            }
        }
    }
}

// Replacing a file keeps its owner, group, mode and links wherever the
// saving user could not give them to a new file: it is then written in
// place, as cp does. A file of the user's own, alone in a folder the user
// may write, is still replaced whole by a new one. Run as an ordinary user.
TEST_F(CopyTest, AReplacedFileKeepsWhatTheUserCouldNotGiveANewOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "files of another user can only be made as root";
    const std::string bytes = Pattern(kBlockBytes * 3 / 2);
    auto s = Sample(bytes);
    OpenToEveryone();
    const uid_t me = kOrdinaryUserId;
    const gid_t myGroup = kOrdinaryUserId;
    struct Row {
        const char* what;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t fileMode;
        bool secondLink;
        bool inPlace;   // the same file afterwards, else a new one
    } rows[] = {
        {"the user's own file", me, myGroup, 0755, me, myGroup, 0640, false, false},
        {"another user's file in a shared group folder", 0, myGroup, 02775, kOtherUser, myGroup, 0664, false, true},
        {"another user's file in a sticky folder open to all", 0, 0, 01777, kOtherUser, kOtherGroup, 0666, false, true},
        {"the user's own file with two links", me, myGroup, 0755, me, myGroup, 0644, true, true},
        {"a writable file in a folder the user may not write", 0, 0, 0755, me, myGroup, 0644, false, true},
        {"the user's own file in a group the user is not in", me, myGroup, 0755, me, kOtherGroup, 0660, false, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string folder = "rows/" + std::to_string(++n);
        tree.MakeDir(folder);
        ASSERT_EQ(chmod(tree.Path("rows").c_str(), 0755), 0);
        const std::string file = tree.Path(folder + "/copy.wav");
        tree.WriteFile(folder + "/copy.wav", Pattern(3 * kBlockBytes, 9));
        ASSERT_EQ(chown(file.c_str(), r.fileOwner, r.fileGroup), 0);
        ASSERT_EQ(chmod(file.c_str(), r.fileMode), 0);
        if (r.secondLink) {
            ASSERT_EQ(link(file.c_str(), tree.Path(folder + "/other.wav").c_str()), 0);
        }
        ASSERT_EQ(chown(tree.Path(folder).c_str(), r.folderOwner, r.folderGroup), 0);
        ASSERT_EQ(chmod(tree.Path(folder).c_str(), r.folderMode), 0);
        const FileState before = StateOf(file);
        const std::string dest = "c:\\rows\\" + std::to_string(n) + "\\copy.wav";
        const std::string report =
            RunAsOrdinaryUser([&] {
                int copied = -1;
                AfxCallHandler([&] { copied = s->CopyTo(CString(dest.c_str())); });
                return std::to_string(copied) + "|" + (boxes.shown.empty() ? "" : boxes.shown[0]);
            }).text;
        EXPECT_EQ(report, "1|");
        const FileState after = StateOf(file);
        EXPECT_TRUE(after.bytes == bytes);
        EXPECT_EQ(after.uid, r.fileOwner);
        EXPECT_EQ(after.gid, r.fileGroup);
        EXPECT_EQ(after.mode, r.fileMode);
        EXPECT_EQ(after.ino == before.ino, r.inPlace);
        EXPECT_EQ(after.links, r.secondLink ? 2u : 1u);
        if (r.secondLink) {
            EXPECT_TRUE(StateOf(tree.Path(folder + "/other.wav")).bytes == bytes);
        }
        const std::vector<std::string> expected =
            r.secondLink ? std::vector<std::string>{"copy.wav", "other.wav"} : std::vector<std::string>{"copy.wav"};
        EXPECT_EQ(NamesIn(tree.Path(folder)), expected);
    }
}

// Written in place, a file has no old version to fall back on: a failure
// after its first byte leaves part of the copy in it, and the box says so.
// One that fails before anything was written leaves it as it was.
TEST_F(CopyTest, AFileWrittenInPlaceThatFailsMidwaySaysWhatItHoldsNow)
{
    const std::string old = Pattern(3 * kBlockBytes, 9);
    tree.WriteFile("dst/copy.wav", old);
    ASSERT_EQ(link(tree.Path("dst/copy.wav").c_str(), tree.Path("dst/other.wav").c_str()), 0);
    const std::string bytes = Pattern(kBlockBytes * 5 / 2);
    auto s = Sample(bytes);

    // A read error at the first block: nothing written, nothing lost.
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("src/mem.wav").c_str()), 0);
    s->m_strPath = "c:\\src\\mem.wav";
    EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("c:\\dst\\copy.wav"); }));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string("c:\\src\\mem.wav: ") + std::strerror(EIO)});
    EXPECT_TRUE(tree.ReadFile("dst/copy.wav") == old);

    // A write error after the first block.
    s->m_strPath = "c:\\src\\x.wav";
    constexpr size_t kLimit = kBlockBytes + 1000;
    const ChildReport child = RunInChild([&] {
        rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        boxes.shown.clear();
        std::string report;
        if (AfxCallHandler([&] { report = "result " + std::to_string(s->CopyTo("c:\\dst\\copy.wav")); }))
            return report;
        return boxes.shown.size() == 1 ? boxes.shown[0] : "boxes " + std::to_string(boxes.shown.size());
    });
    ASSERT_TRUE(child.exited) << "the child was killed (SIGXFSZ?)";
    const std::string firstLine = std::string("c:\\dst\\copy.wav: ") + std::strerror(EFBIG) + "\n";
    EXPECT_EQ(child.text.rfind(firstLine, 0), 0u) << child.text;
    EXPECT_NE(child.text.find("part of the copy"), std::string::npos) << child.text;
    EXPECT_TRUE(tree.ReadFile("dst/copy.wav") == bytes.substr(0, kLimit));
    EXPECT_TRUE(tree.ReadFile("dst/other.wav") == bytes.substr(0, kLimit));
    EXPECT_EQ(DstNames(), (std::vector<std::string>{"copy.wav", "other.wav"}));

    // A flush that fails once every byte was written.
    InstallRefusingCalls();
    g_refuse.fsync = EIO;
    boxes.shown.clear();
    EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("c:\\dst\\copy.wav"); }));
    g_refuse = Refusals();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind(std::string("c:\\dst\\copy.wav: ") + std::strerror(EIO) + "\n", 0), 0u)
        << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find("part of the copy"), std::string::npos) << boxes.shown[0];
    EXPECT_EQ(StateOf(tree.Path("dst/other.wav")).links, 2u);
}

// A folder that takes no new file (no write permission for this user): one
// box, nothing made. Root writes anywhere, so the copy runs as nobody then.
TEST_F(CopyTest, AFolderWithoutWritePermissionSaysSoAndGetsNothing)
{
    auto s = Sample(Pattern(1000));
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("src").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("src/x.wav").c_str(), 0644), 0);
    ASSERT_EQ(chmod(tree.Path("dst").c_str(), 0555), 0);
    const std::string report =
        RunAsOrdinaryUser([&] {
            const std::string copied = std::to_string(s->CopyTo("c:\\dst\\new.wav"));
            return copied + "|" +
                   (boxes.shown.size() == 1 ? boxes.shown[0] : std::to_string(boxes.shown.size()) + " boxes");
        }).text;
    chmod(tree.Path("dst").c_str(), 0755);
    EXPECT_EQ(report, std::string("0|c:\\dst\\new.wav: ") + std::strerror(EACCES));
    EXPECT_TRUE(DstNames().empty());
}

// The real thing: a FAT file system through FUSE, which refuses fchmod.
TEST_F(CopyTest, CopiesOntoAFatStickThroughFuse)
{
    FatImage fat(tree.Root());
    if (!fat.SkipReason().empty())
        GTEST_SKIP() << fat.SkipReason();
    drives.Install({{'c', tree.Root()}, {'d', fat.Root()}});
    const std::string bytes = Pattern(kBlockBytes * 5 / 2);
    auto s = Sample(bytes);
    EXPECT_EQ(s->CopyTo("d:\\copy.wav"), 1);
    EXPECT_EQ(tree.ReadFile("stick/copy.wav"), bytes);
    // Replaced whole by a shorter one.
    const std::string shorter = Pattern(1000, 7);
    tree.WriteFile("src/short.wav", shorter);
    s->m_strPath = "c:\\src\\short.wav";
    EXPECT_EQ(s->CopyTo("d:\\copy.wav"), 1);
    EXPECT_EQ(tree.ReadFile("stick/copy.wav"), shorter);
    // A name FAT cannot hold is refused with the reason, and leaves nothing.
    boxes.shown.clear();
    EXPECT_EQ(s->CopyTo("d:\\bad\"name.wav"), 0);
    EXPECT_EQ(boxes.shown.size(), 1u);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(fat.Root()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"copy.wav"});
    // A failure part-way (a read error) keeps the old copy on the stick.
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("src/mem.wav").c_str()), 0);
    s->m_strPath = "c:\\src\\mem.wav";
    boxes.shown.clear();
    EXPECT_FALSE(AfxCallHandler([&] { s->CopyTo("d:\\copy.wav"); }));
    EXPECT_EQ(tree.ReadFile("stick/copy.wav"), shorter);
    EXPECT_EQ(boxes.shown.size(), 1u);
    // Names up to FAT's limit of 255 characters, new and replacing.
    s->m_strPath = "c:\\src\\x.wav";
    std::filesystem::remove(tree.Path("stick/copy.wav"));
    for (size_t length : {250, 255}) {
        const std::string name = NameOfLength(length);
        for (const std::string& expected : {bytes, shorter}) {
            SCOPED_TRACE(std::to_string(length) + " bytes" + (expected == shorter ? ", replacing" : ", new"));
            s->m_strPath = expected == shorter ? "c:\\src\\short.wav" : "c:\\src\\x.wav";
            boxes.shown.clear();
            int result = -1;
            AfxCallHandler([&] { result = s->CopyTo(CString(("d:\\" + name).c_str())); });
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0];
            EXPECT_TRUE(tree.ReadFile("stick/" + name) == expected);
            EXPECT_EQ(NamesIn(fat.Root()), std::vector<std::string>{name});
        }
        std::filesystem::remove(tree.Path("stick/" + name));
    }
    s.reset();
}

// On FAT, KICK.WAV, kick.wav and Kick.wav are one file, which FUSE shows
// under three inode numbers: saving the sample under another case of its
// name, or of its folder's, is saving it onto itself.
TEST_F(CopyTest, OnAFatStickTheSampleUnderAnotherCaseIsRefusedAndLeftAlone)
{
    FatImage fat(tree.Root());
    if (!fat.SkipReason().empty())
        GTEST_SKIP() << fat.SkipReason();
    drives.Install({{'c', tree.Root()}, {'d', fat.Root()}});
    const std::string kick = Pattern(400000, 3);
    const std::string snare = Pattern(kBlockBytes + 5, 4);
    tree.WriteFile("stick/KICK.WAV", kick);
    tree.MakeDir("stick/Sub");
    tree.WriteFile("stick/Sub/Snare.wav", snare);
    ASSERT_EQ(symlink((fat.Root() + "/kick.wav").c_str(), tree.Path("dst/link.wav").c_str()), 0);
    struct Row {
        const char* source;
        const char* dest;
    } rows[] = {
        {"d:\\KICK.WAV", "d:\\kick.wav"},
        {"d:\\KICK.WAV", "d:\\Kick.wav"},
        {"d:\\KICK.WAV", "d:\\KICK.WAV"},
        {"d:\\KICK.WAV", "c:\\dst\\link.wav"},
        {"d:\\Sub\\Snare.wav", "d:\\SUB\\SNARE.WAV"},
        {"d:\\sub\\snare.wav", "d:\\Sub\\Snare.wav"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.source) + " as " + r.dest);
        auto s = std::make_unique<CWaveSample>(CString(r.source));
        boxes.shown.clear();
        int result = -1;
        AfxCallHandler([&] { result = s->CopyTo(r.dest); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{std::string(r.dest) + ": the file is in use by this program"});
        EXPECT_TRUE(tree.ReadFile("stick/KICK.WAV") == kick);
        EXPECT_TRUE(tree.ReadFile("stick/Sub/Snare.wav") == snare);
        EXPECT_EQ(NamesIn(fat.Root()), (std::vector<std::string>{"KICK.WAV", "Sub"}));
        EXPECT_EQ(NamesIn(fat.Root() + "/Sub"), std::vector<std::string>{"Snare.wav"});
    }
}

// A FAT root folder holds a fixed number of entries. Full, it takes no new
// file (fusefat says EPERM): the copy is refused with the cause, and no
// file is written in place instead, since the folder may well be written.
TEST_F(CopyTest, AFullRootFolderOnAFatStickRefusesTheCopyAndChangesNothing)
{
    FatImage fat(tree.Root(), 16);
    if (!fat.SkipReason().empty())
        GTEST_SKIP() << fat.SkipReason();
    drives.Install({{'c', tree.Root()}, {'d', fat.Root()}});
    const std::string kick = Pattern(400000, 3);
    const std::string old = Pattern(100000, 5);
    tree.WriteFile("stick/KICK.WAV", kick);
    tree.WriteFile("stick/OLD.WAV", old);
    int filled = 0;
    for (; filled < 64; ++filled) {
        int fd =
            open(tree.Path("stick/F" + std::to_string(filled) + ".TXT").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            break;
        close(fd);
    }
    ASSERT_LT(filled, 64) << "the root folder did not fill up";
    const std::vector<std::string> names = NamesIn(fat.Root());
    tree.WriteFile("src/x.wav", Pattern(kBlockBytes * 5 / 2));
    struct Row {
        const char* source;
        const char* dest;
        bool inUse;
    } rows[] = {
        {"d:\\KICK.WAV", "d:\\kick.wav", true},
        {"c:\\src\\x.wav", "d:\\OLD.WAV", false},
        {"d:\\KICK.WAV", "d:\\old.wav", false},
        {"c:\\src\\x.wav", "d:\\NEW.WAV", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.source) + " as " + r.dest);
        auto s = std::make_unique<CWaveSample>(CString(r.source));
        boxes.shown.clear();
        int result = -1;
        AfxCallHandler([&] { result = s->CopyTo(r.dest); });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].rfind(std::string(r.dest) + ": ", 0), 0u) << boxes.shown[0];
        EXPECT_EQ(boxes.shown[0].find("in use") != std::string::npos, r.inUse) << boxes.shown[0];
        EXPECT_EQ(boxes.shown[0].find('\n'), std::string::npos) << boxes.shown[0];
        EXPECT_TRUE(tree.ReadFile("stick/KICK.WAV") == kick);
        EXPECT_TRUE(tree.ReadFile("stick/OLD.WAV") == old);
        EXPECT_EQ(NamesIn(fat.Root()), names);
    }
}

// A stick that fills up part-way through the copy: the old file and the
// sample stay whole, nothing is left beside them, and once there is room
// the same copies are made.
TEST_F(CopyTest, AFatStickThatFillsUpPartWayKeepsEveryFileWhole)
{
    FatImage fat(tree.Root());
    if (!fat.SkipReason().empty())
        GTEST_SKIP() << fat.SkipReason();
    drives.Install({{'c', tree.Root()}, {'d', fat.Root()}});
    const std::string kick = Pattern(400000, 3);
    const std::string old = Pattern(100000, 5);
    const std::string bytes = Pattern(400000, 6);
    tree.WriteFile("stick/KICK.WAV", kick);
    tree.WriteFile("stick/OLD.WAV", old);
    tree.WriteFile("src/x.wav", bytes);
    // Fill the stick, then free about half a copy's room.
    {
        const std::string filler = tree.Path("stick/FILLER.BIN");
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(65536, 'f');
        off_t size = 0;
        for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;)
            size += n;
        ASSERT_GT(size, 200000);
        ASSERT_EQ(ftruncate(fd, size - 200000), 0);
        close(fd);
    }
    const std::vector<std::string> names = NamesIn(fat.Root());
    struct Row {
        const char* source;
        const char* dest;
        const char* made;   // in stick/
        const std::string* expected;
    } rows[] = {
        {"c:\\src\\x.wav", "d:\\OLD.WAV", "OLD.WAV", &bytes},
        {"d:\\KICK.WAV", "d:\\COPY.WAV", "COPY.WAV", &kick},
        {"d:\\KICK.WAV", "d:\\old.wav", "OLD.WAV", &kick},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.source) + " as " + r.dest);
        auto s = std::make_unique<CWaveSample>(CString(r.source));
        boxes.shown.clear();
        int result = -1;
        AfxCallHandler([&] { result = s->CopyTo(r.dest); });
        EXPECT_NE(result, 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].rfind(std::string(r.dest) + ": ", 0), 0u) << boxes.shown[0];
        EXPECT_TRUE(tree.ReadFile("stick/KICK.WAV") == kick);
        EXPECT_TRUE(tree.ReadFile("stick/OLD.WAV") == old);
        EXPECT_EQ(NamesIn(fat.Root()), names);
    }
    std::filesystem::remove(tree.Path("stick/FILLER.BIN"));
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.source) + " as " + r.dest + " with room");
        auto s = std::make_unique<CWaveSample>(CString(r.source));
        EXPECT_EQ(s->CopyTo(r.dest), 1);
        EXPECT_TRUE(tree.ReadFile(std::string("stick/") + r.made) == *r.expected);
        EXPECT_TRUE(tree.ReadFile("stick/KICK.WAV") == kick);
    }
    // The old file takes the case the user typed, as a new file does.
    EXPECT_EQ(NamesIn(fat.Root()), (std::vector<std::string>{"COPY.WAV", "KICK.WAV", "old.wav"}));
}

// Reached through a mirror (bindfs here; sshfs or a network share for a
// user), one file has two device numbers and nothing tells that it is the
// sample. Where the destination is written in place (it has two links),
// the sample is read whole into a private copy first and written over the
// destination from its start: the sample never loses a byte, even when the
// write fails part-way, and another file gets the whole copy.
TEST_F(CopyTest, ThroughAMirrorTheSampleUnderAnotherNameLosesNothing)
{
    tree.MakeDir("mirror");
    FuseMirror mirror(tree.Path("src"), tree.Path("mirror"));
    if (!mirror.SkipReason().empty())
        GTEST_SKIP() << mirror.SkipReason();
    InstallRefusingCalls();
    const std::string bytes = Pattern(kBlockBytes * 5 / 2);
    const std::string old = Pattern(3 * kBlockBytes, 9);
    auto s = Sample(bytes);
    ASSERT_EQ(link(tree.Path("src/x.wav").c_str(), tree.Path("src/y.wav").c_str()), 0);
    struct Row {
        const char* what;
        const char* source;
        const char* dest;
        bool isTheSample;
        int writeFails;
    } rows[] = {
        {"the sample through the mirror", "c:\\src\\x.wav", "c:\\mirror\\x.wav", true, 0},
        {"its other link through the mirror", "c:\\src\\x.wav", "c:\\mirror\\y.wav", true, 0},
        {"the sample read through the mirror, saved over its other link", "c:\\mirror\\x.wav", "c:\\src\\y.wav", true,
         0},
        {"the sample, and the write fails part-way", "c:\\src\\x.wav", "c:\\mirror\\y.wav", true, EIO},
        {"another file with two links", "c:\\src\\x.wav", "c:\\mirror\\other.wav", false, 0},
        {"another file, and the write fails part-way", "c:\\src\\x.wav", "c:\\mirror\\other.wav", false, EIO},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tree.WriteFile("src/other.wav", old);
        std::filesystem::remove(tree.Path("src/other2.wav"));
        ASSERT_EQ(link(tree.Path("src/other.wav").c_str(), tree.Path("src/other2.wav").c_str()), 0);
        const FileState before = StateOf(tree.Path("src/other.wav"));
        s->m_strPath = r.source;
        boxes.shown.clear();
        g_refuse.writeOver = r.writeFails;
        int result = -1;
        AfxCallHandler([&] { result = s->CopyTo(r.dest); });
        g_refuse = Refusals();
        EXPECT_TRUE(tree.ReadFile("src/x.wav") == bytes);
        EXPECT_EQ(StateOf(tree.Path("src/x.wav")).links, 2u);
        const FileState other = StateOf(tree.Path("src/other.wav"));
        EXPECT_EQ(other.ino, before.ino);
        EXPECT_EQ(other.links, 2u);
        if (r.writeFails) {
            EXPECT_NE(result, 1);
            ASSERT_EQ(boxes.shown.size(), 1u);
            const std::string& box = boxes.shown[0];
            EXPECT_EQ(box.rfind(std::string(r.dest) + ": " + std::strerror(r.writeFails) + "\n", 0), 0u) << box;
            EXPECT_NE(box.find("part of the copy"), std::string::npos) << box;
            if (!r.isTheSample) {
                // The copy's start, up to where the write failed, over the old file.
                ASSERT_EQ(other.bytes.size(), old.size());
                size_t written = 0;
                while (written < bytes.size() && other.bytes[written] == bytes[written])
                    ++written;
                EXPECT_GE(written, kBlockBytes);
                EXPECT_TRUE(other.bytes.compare(written, std::string::npos, old, written) == 0);
            }
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0];
            EXPECT_TRUE(other.bytes == (r.isTheSample ? old : bytes));
        }
        if (r.isTheSample) {
            EXPECT_TRUE(other.bytes == old);
        }
        EXPECT_EQ(NamesIn(tree.Path("src")), (std::vector<std::string>{"other.wav", "other2.wav", "x.wav", "y.wav"}));
    }
}

namespace {

// Every extended attribute of a file, the ACL among them: name and value.
std::map<std::string, std::string> AttributesOf(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::vector<char> names(65536);
    ssize_t n = listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; n > 0 && at < n; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        std::vector<char> value(65536);
        ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
        out[name] = size < 0 ? "<unreadable>" : std::string(value.data(), static_cast<size_t>(size));
    }
    return out;
}

bool SetAcl(const std::string& path, acl_type_t type, const char* text)
{
    acl_t acl = acl_from_text(text);
    if (!acl)
        return false;
    const bool ok = acl_set_file(path.c_str(), type, acl) == 0;
    acl_free(acl);
    return ok;
}

}   // namespace

// A replaced file keeps its ACL and extended attributes, as one written in
// place does: they go to the new file, or, where the user may not give one
// of them, the file is written in place. A folder's default ACL does not
// reach a file that had no ACL.
TEST_F(CopyTest, AReplacedFileKeepsItsAclAndExtendedAttributes)
{
    tree.WriteFile("dst/probe", "");
    if (setxattr(tree.Path("dst/probe").c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
    if (!SetAcl(tree.Path("dst/probe"), ACL_TYPE_ACCESS, "u::rw-,u:4321:r--,g::r--,m::r--,o::---"))
        GTEST_SKIP() << "this file system keeps no ACL: " << std::strerror(errno);
    const bool root = geteuid() == 0;
    const std::string bytes = Pattern(kBlockBytes * 3 / 2);
    auto s = Sample(bytes);
    OpenToEveryone();
    struct Row {
        const char* what;
        const char* acl;         // the file's, or none
        const char* folderAcl;   // the folder's default ACL, or none
        std::vector<std::pair<std::string, std::string>> attributes;
        bool userInPlace;   // an ordinary user cannot give one of them to a new file
    } rows[] = {
        {"an ACL entry for another user, and user attributes",
         "u::rw-,u:4321:rw-,g::r--,m::rw-,o::r--",
         nullptr,
         {{"user.xdg.comment", "kick from the old kit"}, {"user.xdg.origin.url", "file:///old/kick.wav"}},
         false},
        {"no ACL in a folder whose default ACL would give one",
         nullptr,
         "u::rwx,u:4321:rwx,g::r-x,m::rwx,o::r-x",
         {},
         false},
        {"an attribute that only root may set",
         nullptr,
         nullptr,
         {{"security.brisola", "kept"}, {"user.a", "b"}},
         true},
    };
    struct Runner {
        const char* who;
        bool ordinary;
    };
    std::vector<Runner> runners = {{root ? "root" : "this user", false}};
    if (root)
        runners.push_back({"an ordinary user", true});
    int n = 0;
    for (const Runner& runner : runners) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", saved by " + runner.who);
            const bool needsRoot = !r.attributes.empty() && r.attributes[0].first.rfind("security.", 0) == 0;
            if (needsRoot && !root)
                continue;
            const std::string folder = "rows/" + std::to_string(++n);
            tree.MakeDir(folder);
            ASSERT_EQ(chmod(tree.Path("rows").c_str(), 0755), 0);
            const std::string file = tree.Path(folder + "/copy.wav");
            tree.WriteFile(folder + "/copy.wav", Pattern(3 * kBlockBytes, 9));
            ASSERT_EQ(chmod(file.c_str(), 0644), 0);
            if (r.acl) {
                ASSERT_TRUE(SetAcl(file, ACL_TYPE_ACCESS, r.acl));
            }
            if (r.folderAcl) {
                ASSERT_TRUE(SetAcl(tree.Path(folder), ACL_TYPE_DEFAULT, r.folderAcl));
            }
            for (const auto& [name, value] : r.attributes)
                ASSERT_EQ(setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
            if (runner.ordinary) {
                ASSERT_EQ(chown(file.c_str(), kOrdinaryUserId, kOrdinaryUserId), 0);
                ASSERT_EQ(chown(tree.Path(folder).c_str(), kOrdinaryUserId, kOrdinaryUserId), 0);
            }
            const FileState before = StateOf(file);
            const auto attributes = AttributesOf(file);
            ASSERT_EQ(attributes.count("system.posix_acl_access"), r.acl ? 1u : 0u);
            const std::string dest = "c:\\rows\\" + std::to_string(n) + "\\copy.wav";
            auto copy = [&] {
                int copied = -1;
                AfxCallHandler([&] { copied = s->CopyTo(CString(dest.c_str())); });
                return std::to_string(copied) + "|" + (boxes.shown.empty() ? "" : boxes.shown[0]);
            };
            boxes.shown.clear();
            EXPECT_EQ(runner.ordinary ? RunAsOrdinaryUser(copy).text : copy(), "1|");
            const FileState after = StateOf(file);
            EXPECT_TRUE(after.bytes == bytes);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.uid, before.uid);
            EXPECT_EQ(AttributesOf(file), attributes);
            EXPECT_EQ(after.ino == before.ino, runner.ordinary && r.userInPlace);
            EXPECT_EQ(NamesIn(tree.Path(folder)), std::vector<std::string>{"copy.wav"});
        }
    }
}
