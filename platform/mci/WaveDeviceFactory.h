// Where the device table gets its devices: from the audio module, loaded on
// the first open, or (tests, benchmarks) from the audio side linked in. The
// program hands each device the host table, the only way back into it.
#pragma once

#include <memory>
#include <string>

#include "platform/mci/WaveDevice.h"

// A new, unopened device with the id deviceId. On failure returns null with
// the code in *error and the reason in *why. UI thread.
std::unique_ptr<WaveDevice> CreateWaveDevice(DWORD deviceId, MCIERROR* error, std::string* why);

// The module's entry. Defined twice: by the loader (brisola_audio_loader,
// which finds the module beside the executable or in the installed library
// folder) and by the linked-in audio side (brisola_audio). Null, with the
// reason in *why, when the module cannot be loaded. Once it is loaded, a
// call costs a lock and nothing else: every device open asks.
CreateWaveDeviceEntry FindWaveDeviceEntry(std::string* why);
