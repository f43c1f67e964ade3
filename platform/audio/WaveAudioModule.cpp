// The entry point of the audio module that the program loads on the first
// open (see CreateWaveDevice).
#include "platform/mci/WaveAudioDevice.h"

#include <new>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) WaveDevice* brisola_create_wave_device(DWORD deviceId)
{
    static_assert(std::is_same_v<decltype(&brisola_create_wave_device), CreateWaveDeviceEntry>);
    return new (std::nothrow) WaveAudioDevice(deviceId);
}
