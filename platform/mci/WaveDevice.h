// The audio module's face: what the device table asks of one open waveaudio
// device, and what the device may ask of the program (AudioHost). The device
// that plays (WaveAudioDevice) lives in the audio module, which the program
// loads on the first open; the table reaches it only through this interface
// and the module's one entry, and the module reaches the program only
// through the host table it is handed, so neither links against the other.
//
// Threads and the end notice: see WaveAudioDevice.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mci/Mci.h"

class WaveDevice {
public:
    enum class Mode { NotReady, Playing, Stopped, Paused };

    virtual ~WaveDevice() = default;

    // posixPath is already translated from the drive path. When the file
    // cannot be opened, *why (if given) receives the system's reason.
    virtual MCIERROR Open(const std::string& posixPath, std::string* why = nullptr) = 0;
    // hasFrom: start at fromMs, else go on from the current position.
    // notifyWindow: null for no notice. A play that reaches no audio output
    // fails, with the reason in *why when given.
    virtual MCIERROR Play(bool hasFrom, uint64_t fromMs, HWND notifyWindow, std::string* why = nullptr) = 0;
    // Halts and keeps the position; pause only differs in the mode it reports.
    virtual MCIERROR Stop(bool pause) = 0;
    virtual void Close() = 0;

    virtual Mode CurrentMode() const = 0;
    virtual uint64_t PositionMs() const = 0;
    virtual uint64_t LengthMs() const = 0;
    virtual DWORD Id() const = 0;
};

// What the program lends the module. Plain functions, so that the table
// means the same on both sides of the module boundary.
struct AudioHost {
    // Any thread. Posts MM_MCINOTIFY to window with code (MCI_NOTIFY_*) in
    // wParam and the device id in lParam.
    void (*postNotice)(HWND window, WPARAM code, LPARAM deviceId);
    // Any thread. Takes back the notices of deviceId still in the queue: a
    // new play calls it while no notice of its own can be posted yet.
    void (*withdrawNotices)(LPARAM deviceId);
};

// The audio module's one entry point, looked up by this name: a new device
// the caller owns, or null when it cannot be made. host outlives the device.
extern "C" {
typedef WaveDevice* (*CreateWaveDeviceEntry)(DWORD deviceId, const AudioHost* host);
}
constexpr const char* kCreateWaveDeviceEntryName = "brisola_create_wave_device";
