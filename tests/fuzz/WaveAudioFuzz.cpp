// Any bytes as a .wav file, opened on the waveaudio device and played for a
// moment into the null output, as fast as it renders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzDrive.h"
#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"

namespace {

// How long one input may play before it is stopped.
constexpr int kPlayWaitMs = 20;
constexpr int kPollMs = 1;

HWND NoticeWindow() { return HWND::FromValue(0x5A3); }

bool NoticeArrived()
{
    MSG msg;
    bool arrived = false;
    while (PeekPostedMessage(&msg))
        arrived = arrived || msg.message == MM_MCINOTIFY;
    return arrived;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        AudioOutputConfig config;
        config.backend = AudioOutputConfig::Backend::Null;
        config.nullSpeed = 0;
        SetAudioOutputConfig(config);
        return true;
    }();
    (void)ready;
    const std::string path = FuzzDrive::Instance().WriteInput(data, size);
    ResetPostedQueue();
    if (mciSendStringA(("open waveaudio!" + path + " alias sample").c_str(), nullptr, 0, nullptr) != 0)
        return 0;
    char answer[64];
    mciSendStringA("status sample length", answer, sizeof answer, nullptr);
    if (mciSendStringA("play sample from 0 notify", nullptr, 0, NoticeWindow()) == 0) {
        WaitUntil(NoticeArrived, kPlayWaitMs, kPollMs);
        mciSendStringA("status sample position", answer, sizeof answer, nullptr);
        mciSendStringA("stop sample", nullptr, 0, nullptr);
    }
    mciSendStringA("close sample", nullptr, 0, nullptr);
    ResetPostedQueue();
    return 0;
}
