/*
 * Implements CFile and CFileException over POSIX descriptors. Open maps a drive path through
 * DriveMap, or takes a relative name, and then takes one of two routes. A create that truncates
 * starts a ReplacementFile, whose Commit in Close puts the new contents in place. Any other open
 * uses the file directly and records it by device and inode in a process-wide table, so a second
 * CFile cannot open the same file. Errors become CFileException causes derived from errno. When a
 * replaced file is left partly written, the destructor leaves a note during unwinding in a
 * thread-local string that AfxTakeFileErrorNote collects.
 */
#include "platform/framework/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/framework/FileDialogModel.h"
#include "platform/framework/FileIdentity.h"
#include "platform/framework/ReplacementFile.h"
#include "platform/winapi/DriveMap.h"

namespace {

// Files held by open CFile objects, for the exclusive hold: by device and
// inode, with the descriptor and the path they were opened with.
std::mutex g_heldLock;
// Function-local static built on first use; every access goes through g_heldLock.
std::map<std::pair<uint64_t, uint64_t>, FileIdentity>& Held()
{
    static std::map<std::pair<uint64_t, uint64_t>, FileIdentity> held;
    return held;
}

// Whether file is one held open: the strongest answer for any of them.
FileIdentity::Match HeldMatch(const FileIdentity& file)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    // A same match ends the search at once; otherwise maybe beats different. For example, answers
    // of different, maybe and different give maybe.
    FileIdentity::Match strongest = FileIdentity::Match::different;
    for (const auto& [key, held] : Held()) {
        const FileIdentity::Match match = FileIdentity::Compare(held, file);
        if (match == FileIdentity::Match::same)
            return match;
        if (match == FileIdentity::Match::maybe)
            strongest = match;
    }
    return strongest;
}

bool Hold(const FileIdentity& file)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    // Insertion fails when that device and inode are already held, which Open turns into a sharing
    // violation.
    return Held().emplace(std::make_pair(file.dev, file.ino), file).second;
}

void Release(uint64_t dev, uint64_t ino)
{
    std::lock_guard<std::mutex> g(g_heldLock);
    Held().erase(std::make_pair(dev, ino));
}

// A write past RLIMIT_FSIZE must fail with EFBIG, not kill the program.
void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    // Installed once per process; call_once keeps concurrent first calls from racing.
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

void Fill(CFileException* error, int cause, LONG osError, const CString& name)
{
    if (error) {
        error->m_cause = cause;
        error->m_lOsError = osError;
        error->m_strFileName = name;
        error->m_strNote.Empty();
    }
}

// A name without a drive ("Info.tnv", "sub\x.wav") is relative to the
// process's current directory.
std::optional<std::string> RelativePath(const std::string& name)
{
    // Rejected here are empty names, rooted names and names with a drive letter such as C:, which
    // only DriveMap resolves.
    if (name.empty() || name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
        return std::nullopt;
    std::string out = name;
    // Backslashes become slashes, so sub\x.wav opens sub/x.wav.
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

}   // namespace

int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    // EINVAL is also what Open reports for a path that is not a regular file.
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return diskFull;
    default: return genericException;
    }
}

CString CFileException::GetErrorMessage() const
{
    CString reason;
    // EBUSY with a sharing violation comes from the held-file table, so the message names this
    // program instead of using strerror.
    if (m_cause == sharingViolation && m_lOsError == EBUSY)
        reason = "the file is in use by this program";
    else if (m_lOsError > 0)
        reason = std::strerror(static_cast<int>(m_lOsError));
    else
        reason = "unknown error";
    // The file name comes first when known, then the reason, then any note on a line of its own.
    CString message = m_strFileName.IsEmpty() ? reason : m_strFileName + ": " + reason;
    return m_strNote.IsEmpty() ? message : message + "\n" + m_strNote;
}

void CFileException::ThrowOsError(LONG osError, const CString& fileName)
{
    // Thrown by pointer in MFC style; the catcher owns the object.
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

namespace {
// Per-thread text appended by destructors during unwinding and read once by AfxTakeFileErrorNote.
thread_local CString t_fileErrorNote;
}

CString AfxTakeFileErrorNote()
{
    CString note = t_fileErrorNote;
    t_fileErrorNote.Empty();
    return note;
}

CFile::CFile() = default;

CFile::~CFile()
{
    // Abort runs first, since for a replacement it is what sets m_bPartlyWritten.
    Abort();
    // Left by an exception: the old contents are gone, and the error's box
    // must say so, whichever file's error it is (a read of the source too).
    if (std::uncaught_exceptions() > 0 && m_bPartlyWritten) {
        CString note = m_strFileName + " was written in place, to keep its owner, group and links: " +
                       (m_bWrittenOver ? "it holds only part of the copy, over the rest of its old contents."
                                       : "its old contents are gone, and it holds only part of the copy.");
        t_fileErrorNote = t_fileErrorNote.IsEmpty() ? note : t_fileErrorNote + "\n" + note;
    }
}

BOOL CFile::OpenReplacing(const std::string& posixPath, CFileException* error, const CString& name)
{
    auto replacement = std::make_unique<ReplacementFile>();
    // A file this program holds open (the source of a copy) is not replaced.
    if (int e = replacement->Begin(posixPath, HeldMatch)) {
        Fill(error, CFileException::OsErrorToException(e), e, name);
        return FALSE;
    }
    m_fd = replacement->Fd();
    m_bWrittenOver = replacement->FromPrivateCopy();
    m_strPosixPath = posixPath;
    // A replacement starts empty and is not entered in the held table, so Close and Abort skip
    // Release for it.
    m_lengthAtOpen = 0;
    m_bHeld = false;
    m_strFileName = name;
    m_pReplacement = std::move(replacement);
    return TRUE;
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error)
{
    IgnoreFileSizeSignal();
    Abort();
    m_bPartlyWritten = false;
    CString name(fileName);
    auto posix = DriveMap::Current().ToPosix(name.str());
    // A drive path is tried first, then a relative one; if neither works, the result is badPath.
    if (!posix)
        posix = RelativePath(name.str());
    if (!posix) {
        Fill(error, CFileException::badPath, ENOENT, name);
        return FALSE;
    }
    // A create without modeNoTruncate never truncates in place; it always goes through a
    // replacement.
    if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate))
        return OpenReplacing(*posix, error, name);
    const bool write = (openFlags & (modeWrite | modeReadWrite)) != 0;
    // O_NONBLOCK keeps the open of a FIFO or device from hanging before fstat can reject it;
    // O_CLOEXEC keeps the descriptor from child processes.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= (openFlags & modeReadWrite) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (openFlags & modeCreate)
        flags |= O_CREAT;
    // Truncation waits until the file is known to be a regular file we may hold.
    int fd = ::open(posix->c_str(), flags, 0666);
    if (fd < 0) {
        int e = errno;
        Fill(error, CFileException::OsErrorToException(e), e, name);
        return FALSE;
    }
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // A directory reports EISDIR (accessDenied) and any other non-regular file EINVAL
        // (badPath).
        int e = !statted ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        Fill(error, CFileException::OsErrorToException(e), e, name);
        return FALSE;
    }
    // The file is held before any write, so a second open of the same file fails with nothing
    // changed.
    if (!Hold(FileIdentity{fd, st.st_dev, st.st_ino, *posix})) {
        ::close(fd);
        Fill(error, CFileException::sharingViolation, EBUSY, name);
        return FALSE;
    }
    if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && ftruncate(fd, 0) != 0) {
        int e = errno;
        Release(st.st_dev, st.st_ino);
        ::close(fd);
        Fill(error, CFileException::OsErrorToException(e), e, name);
        return FALSE;
    }
    // Regular files never block; plain blocking calls from here on. A
    // reader is left as it is: the flag means nothing to reads of a regular
    // file, and the probe of every selected file should cost no more calls.
    if (write)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    // ReadAt uses this to stop at the end without a final zero-length read.
    m_lengthAtOpen = static_cast<uint64_t>(st.st_size);
    m_bHeld = true;
    m_strFileName = name;
    return TRUE;
}

int64_t CFile::Seek(int64_t offset, UINT from)
{
    int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    // A closed file reports EBADF without calling lseek.
    off_t pos = m_fd < 0 ? -1 : lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        CFileException::ThrowOsError(m_fd < 0 ? EBADF : errno, m_strFileName);
    return pos;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0)
        CFileException::ThrowOsError(EBADF, m_strFileName);
    UINT done = 0;
    // Loops over short reads and EINTR, and returns less than count only at end of file.
    while (done < count) {
        ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT CFile::ReadAt(uint64_t offset, void* buffer, UINT count)
{
    if (m_fd < 0)
        CFileException::ThrowOsError(EBADF, m_strFileName);
    UINT done = 0;
    while (done < count) {
        // pread leaves the file position alone. With length 100, offset 90 and count 20, the first
        // call returns 10; since 90+10 reaches 100, the loop stops with 10.
        ssize_t n = ::pread(m_fd, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
        // A short read up to the length the open found is the end: no
        // further call only to hear it again.
        if (done < count && offset + done >= m_lengthAtOpen)
            break;
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    IgnoreFileSizeSignal();
    if (m_fd < 0)
        CFileException::ThrowOsError(EBADF, m_strFileName);
    // The replacement is consulted before every write, and any error it returns is thrown as an OS
    // error.
    if (m_pReplacement)
        if (int e = m_pReplacement->BeforeWrite())
            CFileException::ThrowOsError(e, m_strFileName);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        // A write that makes no progress counts as a full disk, so the loop cannot spin.
        if (n == 0)
            CFileException::ThrowOsError(ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

uint64_t CFile::GetLength() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        CFileException::ThrowOsError(m_fd < 0 ? EBADF : errno, m_strFileName);
    return static_cast<uint64_t>(st.st_size);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before anything can throw, so a failed close leaves the object closed and the
    // destructor's Abort does nothing.
    m_fd = -1;
    if (m_pReplacement) {
        std::unique_ptr<ReplacementFile> replacement = std::move(m_pReplacement);
        if (int e = replacement->Commit()) {
            // Kept for the destructor's note: only an in-place commit that changed the file leaves
            // it partly written.
            m_bPartlyWritten = replacement->InPlace() && replacement->Changed();
            auto* error = new CFileException(CFileException::OsErrorToException(e), e, m_strFileName);
            if (!replacement->OldFileLeftAt().empty()) {
                // Hidden from the list: the user must learn where it is.
                const std::string& at = replacement->OldFileLeftAt();
                const std::string shown = DriveMap::Current().ToDrivePath(at).value_or(at);
                error->m_strNote =
                    CString("The old file could not get its name back: it is now ") + shown.c_str() + ".";
            }
            throw error;
        }
        // Only a successful commit is reported to the file dialog model.
        FileDialogModel::NoteWritten(m_strPosixPath);
        return;
    }
    if (m_bHeld)
        Release(m_dev, m_ino);
    m_bHeld = false;
    // EINTR from close is not reported, and the close is not retried.
    if (::close(fd) != 0 && errno != EINTR)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Abort()
{
    if (m_fd < 0)
        return;
    if (m_pReplacement) {
        // Read before the replacement is destroyed, since afterwards only this flag remains.
        m_bPartlyWritten = m_pReplacement->InPlace() && m_pReplacement->Changed();
        m_pReplacement.reset();   // closes, and removes a new file
        m_fd = -1;
        return;
    }
    if (m_bHeld)
        Release(m_dev, m_ino);
    m_bHeld = false;
    ::close(m_fd);
    m_fd = -1;
}

bool CFile::IsPartlyWritten() const
{
    // While a replacement is open its own state answers; after Close or Abort the recorded flag
    // does.
    if (m_pReplacement)
        return m_pReplacement->InPlace() && m_pReplacement->Changed();
    return m_bPartlyWritten;
}
