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

// The pieces of that reading, for whoever shows more than the bytes (the
// text layer): the length of the valid UTF-8 sequence at bytes[i] (0 when
// there is none), the character a byte outside one stands for, and a
// character appended as UTF-8.
size_t Utf8SequenceAt(std::string_view bytes, size_t i);
uint32_t CharacterOfLoneByte(unsigned char byte);
void AppendUtf8(std::string& out, uint32_t c);
