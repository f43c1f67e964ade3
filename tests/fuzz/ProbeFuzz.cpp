// Any bytes as a .wav file, probed as the program probes a selected file.
#include <cstddef>
#include <cstdint>

#include "FuzzDrive.h"
#include "platform/framework/CFile.h"
#include "platform/framework/MessageBox.h"
#include "sample/WaveSample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        SetMessageBoxPresenter([](const CString&, const CString&, UINT) { return IDOK; });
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
