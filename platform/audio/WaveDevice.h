// What the device table asks of one open waveaudio device. The device that
// plays (WaveAudioDevice) may live in the audio module, which the program
// loads on the first open; the table reaches it only through this interface
// and CreateWaveDevice, so the program holds no reference to its code.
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
    // notifyWindow: null for no notice.
    virtual MCIERROR Play(bool hasFrom, uint64_t fromMs, HWND notifyWindow) = 0;
    // Halts and keeps the position; pause only differs in the mode it reports.
    virtual MCIERROR Stop(bool pause) = 0;
    virtual void Close() = 0;

    virtual Mode CurrentMode() const = 0;
    virtual uint64_t PositionMs() const = 0;
    virtual uint64_t LengthMs() const = 0;
    virtual DWORD Id() const = 0;
};

// A new, unopened device with the id deviceId. On failure returns null with
// the code in *error and the reason in *why. UI thread.
std::unique_ptr<WaveDevice> CreateWaveDevice(DWORD deviceId, MCIERROR* error, std::string* why);

// The audio module's one entry point, looked up by this name: a new device
// the caller owns, or null when it cannot be made.
extern "C" {
typedef WaveDevice* (*CreateWaveDeviceEntry)(DWORD deviceId);
}
constexpr const char* kCreateWaveDeviceEntryName = "brisola_create_wave_device";
