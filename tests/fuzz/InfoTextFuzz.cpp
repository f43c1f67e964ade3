// Any bytes as the information file: the text is exactly what stands before
// the first zero byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ui/InfoDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const CString text = InfoTextFromBytes(bytes, size);
    const void* zero = std::memchr(bytes, 0, size);
    const size_t expected = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    if (static_cast<size_t>(text.GetLength()) != expected)
        __builtin_trap();
    if (expected && std::memcmp(static_cast<const char*>(text), bytes, expected) != 0)
        __builtin_trap();
    return 0;
}
