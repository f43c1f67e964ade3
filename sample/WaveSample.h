// The current sample: the WAV file selected last, the values probed from
// its header, and the state of its playback on the waveform-audio device
// (always under the alias "sample", so at most one may exist). UI thread.
#pragma once

#include "platform/framework/CObject.h"
#include "platform/framework/CString.h"
#include "platform/winapi/WinTypes.h"

class CWnd;

class CWaveSample : public CObject {
public:
    // Probes the file: the rate and the bits from the format chunk of a
    // RIFF WAVE header (0 and 0 when there is none), and the file length in
    // bytes. A file that cannot be opened leaves an empty path and zeros. A
    // read error after the open throws CFileException*.
    explicit CWaveSample(const CString& strPath);
    // Stop, then CloseDevice, then frees a copy buffer left by a copy. A
    // failure of the open that Stop makes here is not shown.
    ~CWaveSample() override;

    WORD GetBitsPerSample() const { return m_nBitsPerSample; }
    DWORD GetSamplesPerSec() const { return m_nSamplesPerSec; }
    DWORD GetLength() const { return m_dwLength; }

    // Each returns 1 on success (or when no command was needed) and 0 after
    // a failed command, whose error the user has already seen. One failure
    // shows one box: after a failed open, the play, continue or stop that
    // follows is still sent but its certain failure is not shown again.
    int OpenDevice();
    int PlayFromStart(CWnd* pNotifyWnd);
    int Stop();
    int PauseOrContinue(CWnd* pNotifyWnd);
    int CloseDevice();

    // Stops playback and closes the device (a failure of the open that Stop
    // makes here is not shown), then copies the file byte for byte to
    // strDest through one 128000-byte block. 1 when the whole file was
    // copied; 0 when the source cannot be read or the destination cannot be
    // written (a missing folder, no permission, a directory, a device, the
    // source itself under any name), after one box that names the file and
    // the cause.
    // The destination changes only once the whole copy is on the medium. A
    // read or write error throws CFileException* and leaves an existing
    // destination as it was; the block then stays in m_hCopyBuffer until the
    // next copy or the destructor frees it. An existing destination that a
    // new file could not replace whole (another user's, one with several
    // links, one in a folder the user may not write) is written into
    // instead, as cp does: an error after its first write leaves part of the
    // copy in it, and the box that shows the error says so.
    int CopyTo(const CString& strDest);

    CString m_strPath;
    HGLOBAL m_hCopyBuffer;
    WORD m_nBitsPerSample;
    DWORD m_nSamplesPerSec;
    DWORD m_dwLength;
    BOOL m_bPlaying;
    BOOL m_bOpen;

private:
    // Sends one command; on failure shows its error text after prefix when
    // bReport is set.
    BOOL SendCommand(const CString& command, HWND callback, const CString& prefix, BOOL bReport);
    int Open(BOOL bReport);
    // Opens the device unless it is open; returns whether it is open now.
    BOOL LazyOpen(BOOL bReportOpen);
    // Stop with the lazy open's failure shown or not: the destructor's own
    // open is not something the user asked for.
    int StopAfterOpen(BOOL bReportOpen);
};

// Formats the three info texts, each into a buffer of 20 characters:
// "%u Hz", "%lu", "%u Bit".
void FormatSampleInfo(const CWaveSample& sample, CString& strFrequency, CString& strLength, CString& strResolution);
