// The program's side of the audio module: found and loaded on the first
// open, then kept.
#include "platform/mci/WaveDeviceFactory.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/winapi/Executable.h"

namespace fs = std::filesystem;

namespace {

// The module beside the executable (a build tree), else where an installed
// tree keeps it; BRISOLA_AUDIO_MODULE_DIR is relative to the executable's
// folder. Both names come from the build.
std::vector<fs::path> ModuleCandidates(const fs::path& exe)
{
    if (exe.parent_path().empty())
        return {};
    const fs::path dir = exe.parent_path();
    return {dir / BRISOLA_AUDIO_MODULE, dir / BRISOLA_AUDIO_MODULE_DIR / BRISOLA_AUDIO_MODULE};
}

// Loads the module once; a failure is tried again on the next open, so a
// module put back in place is found without a restart. The executable is
// looked for only while the module is not loaded: that costs a system call
// the device's open need not pay each time.
CreateWaveDeviceEntry LoadEntry(std::string* why)
{
    static std::mutex lock;
    static CreateWaveDeviceEntry entry = nullptr;
    std::lock_guard<std::mutex> g(lock);
    if (entry)
        return entry;
    std::string reasons;
    for (const fs::path& candidate : ModuleCandidates(ExecutablePath())) {
        std::error_code ec;
        if (!fs::exists(candidate, ec)) {
            reasons = candidate.string() + " is missing";
            continue;
        }
        // Never closed: the devices' threads and the output's state live in it
        // until the process ends.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = dlerror();
            reasons = error ? error : candidate.string();
            break;
        }
        entry = reinterpret_cast<CreateWaveDeviceEntry>(dlsym(module, kCreateWaveDeviceEntryName));
        if (!entry) {
            const char* error = dlerror();
            reasons = error ? error : candidate.string();
        }
        break;
    }
    if (!entry && why)
        *why = "the audio module cannot be loaded (" + reasons + ")";
    return entry;
}

}   // namespace

CreateWaveDeviceEntry FindWaveDeviceEntry(std::string* why) { return LoadEntry(why); }
