// Files named by drive paths, or by names relative to the process's current
// directory. Open never throws: it returns FALSE and fills
// the exception object when one is given. Seek, Read, Write and Close throw
// CFileException (by pointer, as the framework does) with the cause, the
// errno and the file name. A file is held exclusively while open: a second
// open of the same file in this process fails with a sharing violation, so a
// copy onto its own source cannot empty it: the same file is found under
// another name, case or link wherever the file system lets it be told
// (FileIdentity), and where it cannot be told, a file that may be one held
// open is written in place only from a private copy of the whole new
// contents. A file opened with modeCreate (and without modeNoTruncate) is
// written to a new file beside it that takes its place only at Close: a
// failed or abandoned write leaves the old file as it was. Where a new file
// could not keep what the old one is (another user's file, one with several
// links, one in a folder this user may not write, an attribute this user
// cannot give), the bytes go into the old file itself, as cp writes them:
// it keeps its owner, group, mode, links, ACL and attributes, and a failed
// write leaves part of the new contents in it (IsPartlyWritten).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/CObject.h"
#include "platform/framework/CString.h"
#include "platform/winapi/WinTypes.h"

class CException : public CObject {
public:
    // Frees an exception caught by pointer.
    void Delete() { delete this; }
};

class CFileException : public CException {
public:
    enum {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException(int cause = none, LONG osError = -1, const CString& fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
    {
    }

    // The cause for an errno value.
    static int OsErrorToException(LONG osError);
    // "<file>: <reason>" in words, for a message box, and the note on a
    // line of its own.
    CString GetErrorMessage() const;
    [[noreturn]] static void ThrowOsError(LONG osError, const CString& fileName);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
    // What the failure left behind, where the user must know it: empty,
    // or one or more sentences.
    CString m_strNote;
};

class ReplacementFile;

// What a file left behind by an error that is still on its way to the
// handler's box (a file written in place and left with part of a copy):
// taken, and so cleared, by the one place that shows file errors.
CString AfxTakeFileErrorNote();

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        modeNoTruncate = 0x2000,
        modeCreate = 0x1000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead opens an existing regular file and never blocks (a FIFO or a
    // device is refused); modeCreate|modeWrite creates or replaces one (an
    // existing file that is not a regular file is refused and left alone).
    BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    int64_t Seek(int64_t offset, UINT from);
    UINT Read(void* buffer, UINT count);
    // Reads up to count bytes at offset without moving the file position;
    // fewer only at the end of the file (as long as the open found it, for a
    // file that is growing).
    UINT ReadAt(uint64_t offset, void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    uint64_t GetLength() const;
    // The length the open found, in bytes, without asking the system again.
    uint64_t GetLengthAtOpen() const { return m_lengthAtOpen; }
    // A created file takes its place here, after its bytes reached the
    // medium; a failure throws and leaves the old file as it was (or, where
    // it could not get its name back, says in the note where it is now). A
    // file written in place is flushed.
    void Close();
    // Closes without throwing; a created file is thrown away (one written
    // in place keeps what was written).
    void Abort();
    // Whether a created file written into the old one has lost the old
    // contents without being closed whole: what a failed copy leaves there.
    bool IsPartlyWritten() const;

    CString GetFilePath() const { return m_strFileName; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    BOOL OpenReplacing(const std::string& posixPath, CFileException* error, const CString& name);

    int m_fd = -1;
    uint64_t m_dev = 0, m_ino = 0;
    uint64_t m_lengthAtOpen = 0;
    bool m_bHeld = false;
    bool m_bPartlyWritten = false;   // after a failed Close or an Abort
    bool m_bWrittenOver = false;     // in place from a private copy, not emptied first
    CString m_strFileName;
    std::string m_strPosixPath;   // of a created file, for the Save dialog's next start
    std::unique_ptr<ReplacementFile> m_pReplacement;
};
