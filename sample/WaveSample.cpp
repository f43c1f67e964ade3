#include "sample/WaveSample.h"

#include <cstring>

#include "platform/framework/CFile.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/MessageBox.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/Format.h"
#include "platform/winapi/GlobalMemory.h"

namespace {

constexpr UINT kErrorTextChars = 256;
constexpr int kInfoTextChars = 20;
constexpr UINT kCopyBufferBytes = 128000;

// The first read covers the header of nearly every real file; a format
// chunk behind large chunks costs one more read each, within bounds.
constexpr UINT kProbeWindowBytes = 4096;
constexpr uint64_t kFormatSearchBytes = 64 * 1024;
constexpr int kMaxProbeReads = 4;
constexpr uint64_t kRiffHeaderBytes = 12;
constexpr uint64_t kChunkHeaderBytes = 8;
// Within the format chunk's body: the 32-bit rate and the 16-bit bits.
constexpr uint64_t kFormatBodyBytes = 16;
constexpr uint64_t kSamplesPerSecAt = 4;
constexpr uint64_t kBitsPerSampleAt = 14;

DWORD Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD Le16(const unsigned char* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
bool TagIs(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Walks the RIFF chunks to the format chunk and reads the rate and the bits
// from it. Anything else (no RIFF or RF64 WAVE header, no whole format chunk
// within the search bound) leaves both at 0.
void ReadFormat(CFile& file, WORD& bits, DWORD& rate)
{
    bits = 0;
    rate = 0;
    unsigned char window[kProbeWindowBytes];
    uint64_t windowAt = 0;
    UINT windowBytes = file.ReadAt(0, window, kProbeWindowBytes);
    if (windowBytes < kRiffHeaderBytes || !(TagIs(window, "RIFF") || TagIs(window, "RF64")) ||
        !TagIs(window + 8, "WAVE"))
        return;
    int reads = 1;
    const uint64_t need = kChunkHeaderBytes + kFormatBodyBytes;
    uint64_t at = kRiffHeaderBytes;
    while (at + need <= kFormatSearchBytes) {
        // Enough in view for a chunk header and a format body, or the end of the file.
        if (at + need > windowAt + windowBytes && windowBytes == kProbeWindowBytes) {
            if (reads == kMaxProbeReads)
                return;
            windowAt = at;
            windowBytes = file.ReadAt(at, window, kProbeWindowBytes);
            ++reads;
        }
        if (at + kChunkHeaderBytes > windowAt + windowBytes)
            return;
        const unsigned char* chunk = window + (at - windowAt);
        const uint64_t size = Le32(chunk + 4);
        if (TagIs(chunk, "fmt ")) {
            if (size < kFormatBodyBytes || at + need > windowAt + windowBytes)
                return;
            rate = Le32(chunk + kChunkHeaderBytes + kSamplesPerSecAt);
            bits = Le16(chunk + kChunkHeaderBytes + kBitsPerSampleAt);
            return;
        }
        // Chunks are padded to an even length.
        at += kChunkHeaderBytes + size + (size & 1);
    }
}

HWND HandleOf(CWnd* wnd) { return wnd ? wnd->m_hWnd : nullptr; }

}   // namespace

CWaveSample::CWaveSample(const CString& strPath)
    : m_strPath(strPath), m_hCopyBuffer(nullptr), m_nBitsPerSample(0), m_nSamplesPerSec(0), m_dwLength(0),
      m_bPlaying(FALSE), m_bOpen(FALSE)
{
    CFile file;
    CFileException error;
    if (file.Open(m_strPath, CFile::modeRead, &error)) {
        ReadFormat(file, m_nBitsPerSample, m_nSamplesPerSec);
        m_dwLength = static_cast<DWORD>(file.GetLengthAtOpen());
        file.Close();
    } else {
        // The path stays: the device's open then names the file and says
        // why it cannot be read, instead of that no file was named.
        m_dwLength = 0;
        m_nSamplesPerSec = 0;
        m_nBitsPerSample = 0;
    }
    m_bPlaying = FALSE;
    m_bOpen = FALSE;
}

CWaveSample::~CWaveSample()
{
    // Dropping the sample is the program's own doing: an open that fails
    // here tells the user nothing about what they asked for.
    StopAfterOpen(FALSE);
    CloseDevice();
    if (m_hCopyBuffer) {
        GlobalFree(m_hCopyBuffer);
        m_hCopyBuffer = nullptr;
    }
}

BOOL CWaveSample::SendCommand(const CString& command, HWND callback, const CString& prefix, BOOL bReport)
{
    MCIERROR error = mciSendStringA(command, nullptr, 0, callback);
    if (error == 0)
        return TRUE;
    if (!bReport)
        return FALSE;
    CString text;
    mciGetErrorStringA(error, text.GetBuffer(kErrorTextChars), kErrorTextChars);
    text.ReleaseBuffer(-1);
    AfxMessageBox(prefix + text, MB_OK, 0);
    return FALSE;
}

int CWaveSample::OpenDevice() { return Open(TRUE); }

int CWaveSample::Open(BOOL bReport)
{
    if (!SendCommand("open waveaudio!" + m_strPath + " alias sample", nullptr, m_strPath + "\n\r", bReport))
        return 0;
    m_bOpen = TRUE;
    return 1;
}

BOOL CWaveSample::LazyOpen(BOOL bReportOpen)
{
    if (m_bOpen)
        return TRUE;
    return Open(bReportOpen);
}

int CWaveSample::PlayFromStart(CWnd* pNotifyWnd)
{
    const BOOL bOpen = LazyOpen(TRUE);
    if (!SendCommand("play sample from 0 notify", HandleOf(pNotifyWnd), "", bOpen))
        return 0;
    m_bPlaying = TRUE;
    return 1;
}

int CWaveSample::Stop() { return StopAfterOpen(TRUE); }

int CWaveSample::StopAfterOpen(BOOL bReportOpen)
{
    const BOOL bOpen = LazyOpen(bReportOpen);
    if (!m_bPlaying)
        return 1;
    if (!SendCommand("stop sample", nullptr, "", bOpen))
        return 0;
    m_bPlaying = FALSE;
    return 1;
}

int CWaveSample::PauseOrContinue(CWnd* pNotifyWnd)
{
    const BOOL bOpen = LazyOpen(TRUE);
    if (m_bPlaying) {
        if (!SendCommand("stop sample", nullptr, "", bOpen))
            return 0;
        m_bPlaying = FALSE;
        return 1;
    }
    if (!SendCommand("play sample notify", HandleOf(pNotifyWnd), "", bOpen))
        return 0;
    m_bPlaying = TRUE;
    return 1;
}

int CWaveSample::CloseDevice()
{
    if (!m_bOpen)
        return 1;
    if (!SendCommand("close sample", nullptr, "", TRUE))
        return 0;
    m_bOpen = FALSE;
    return 1;
}

int CWaveSample::CopyTo(const CString& strDest)
{
    // The device is opened here only to be closed: like the destructor's,
    // that open is the program's own, and its failure (no sound output)
    // says nothing about the copy the user asked for.
    StopAfterOpen(FALSE);
    CloseDevice();
    // The user asked for this file: a copy that cannot start says why.
    CFileException error;
    CFile source;
    if (!source.Open(m_strPath, CFile::modeRead, &error)) {
        AfxMessageBox(error.GetErrorMessage(), MB_OK, 0);
        return 0;
    }
    CFile dest;
    if (!dest.Open(strDest, CFile::modeCreate | CFile::modeWrite, &error)) {
        AfxMessageBox(error.GetErrorMessage(), MB_OK, 0);
        return 0;
    }
    // A block left by a copy that an error ended is not needed any more.
    if (m_hCopyBuffer)
        GlobalFree(m_hCopyBuffer);
    m_hCopyBuffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kCopyBufferBytes);
    void* buffer = GlobalLock(m_hCopyBuffer);
    if (!buffer) {
        GlobalFree(m_hCopyBuffer);
        m_hCopyBuffer = nullptr;
        return 0;
    }
    source.Seek(0, CFile::begin);
    UINT read = 0;
    do {
        read = source.Read(buffer, kCopyBufferBytes);
        dest.Write(buffer, read);
    } while (read == kCopyBufferBytes);
    GlobalUnlock(m_hCopyBuffer);
    GlobalFree(m_hCopyBuffer);
    // Cleared before the closes: the destination's close may still throw,
    // and the freed handle must not be freed again.
    m_hCopyBuffer = nullptr;
    source.Close();
    dest.Close();
    return 1;
}

void FormatSampleInfo(const CWaveSample& sample, CString& strFrequency, CString& strLength, CString& strResolution)
{
    char buffer[kInfoTextChars];
    wsprintfA(buffer, "%u Hz", static_cast<DWORD>(sample.GetSamplesPerSec()));
    strFrequency = buffer;
    wsprintfA(buffer, "%lu", static_cast<DWORD>(sample.GetLength()));
    strLength = buffer;
    wsprintfA(buffer, "%u Bit", static_cast<unsigned>(sample.GetBitsPerSample()));
    strResolution = buffer;
}
