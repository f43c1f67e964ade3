/*
 * Makes a device through the module's entry, handing it a host table whose functions post and
 * withdraw MM_MCINOTIFY messages.
 */
#include "platform/mci/WaveDeviceFactory.h"

#include "platform/winapi/PostedQueue.h"

namespace {

void PostNotice(HWND window, WPARAM code, LPARAM deviceId) { PostMessageA(window, MM_MCINOTIFY, code, deviceId); }

void WithdrawNotices(LPARAM deviceId) { WithdrawPostedMessages(MM_MCINOTIFY, deviceId); }

constexpr AudioHost kHost{&PostNotice, &WithdrawNotices};

}   // namespace

std::unique_ptr<WaveDevice> CreateWaveDevice(DWORD deviceId, MCIERROR* error, std::string* why)
{
    CreateWaveDeviceEntry entry = FindWaveDeviceEntry(why);
    std::unique_ptr<WaveDevice> device(entry ? entry(deviceId, &kHost) : nullptr);
    // No entry and a null device give the same code; only the lookup fills *why.
    if (!device && error)
        *error = MCIERR_DEVICE_NOT_INSTALLED;
    return device;
}
