// Any bytes as the information file, read the way the Info dialog reads it:
// the text is exactly what stands before the first zero byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzDrive.h"
#include "platform/framework/CFile.h"
#include "ui/InfoDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzDrive::Instance().WriteInput(data, size);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead, nullptr))
        __builtin_trap();
    const CString text = ReadInfoText(file);
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = size ? std::memchr(bytes, 0, size) : nullptr;
    const size_t expected = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    if (static_cast<size_t>(text.GetLength()) != expected)
        __builtin_trap();
    if (expected && std::memcmp(static_cast<const char*>(text), bytes, expected) != 0)
        __builtin_trap();
    return 0;
}
