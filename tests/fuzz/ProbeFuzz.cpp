// Any bytes as a .wav file, probed as the program probes a selected file.
// The device commands of the sample's destructor are answered here: the
// device has a target of its own.
#include <cstddef>
#include <cstdint>

#include "FuzzDrive.h"
#include "platform/framework/CFile.h"
#include "platform/framework/NullDisplay.h"
#include "platform/mci/Mci.h"
#include "sample/WaveSample.h"

namespace {

class SilentMci : public MciHandler {
public:
    MCIERROR SendString(LPCSTR, LPSTR, UINT, HWND) override { return 0; }
};

class SilentDisplay : public NullDisplay {
public:
    int MessageBox(HWND, const CString&, const CString&, UINT) override { return IDOK; }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        InstallDisplay(std::make_unique<SilentDisplay>());
        static SilentMci mci;
        SetMciHandler(&mci);
        return true;
    }();
    (void)quiet;
    const std::string path = FuzzDrive::Instance().WriteInput(data, size);
    try {
        CWaveSample sample{CString(path.c_str())};
        if (sample.m_strPath.IsEmpty() && sample.GetLength() != 0)
            __builtin_trap();   // a file that did not open has no length
    } catch (CFileException* e) {
        e->Delete();
    }
    return 0;
}
