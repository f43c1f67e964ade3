// Names and texts are bytes. Shown, they are UTF-8 where the bytes are,
// and any other byte is read as Windows-1252, as old sample CDs wrote their
// names (a NUL byte shows as U+FFFD). Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes as text. With offsetOf, and when the text differs from the
// bytes, where each byte offset lands in it (one entry more than bytes, for
// the end); left empty when the text is the bytes.
std::string BytesAsUtf8(std::string_view bytes, std::vector<uint32_t>* offsetOf = nullptr);
