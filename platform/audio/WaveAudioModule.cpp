// The entry point of the audio module that the program loads on the first
// open (see platform/mci/WaveDeviceFactory.h).
#include "platform/audio/WaveAudioDevice.h"

#include <new>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) WaveDevice* brisola_create_wave_device(DWORD deviceId,
                                                                                         const AudioHost* host)
{
    static_assert(std::is_same_v<decltype(&brisola_create_wave_device), CreateWaveDeviceEntry>);
    if (!host || !host->postNotice)
        return nullptr;
    return new (std::nothrow) WaveAudioDevice(deviceId, *host);
}
