// The audio side linked into the executable (tests, benchmarks): the entry
// is the module's own function.
#include "platform/mci/WaveDeviceFactory.h"

extern "C" WaveDevice* brisola_create_wave_device(DWORD deviceId, const AudioHost* host);

CreateWaveDeviceEntry FindWaveDeviceEntry(std::string*) { return &brisola_create_wave_device; }
