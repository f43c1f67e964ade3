// Any command string through the media-control command parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mci/MciCommandParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size is passed along, so zero bytes inside the input stay in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    MciCommand command;
    // Only a parse that returns zero is checked. The from time must not exceed its limit, and the
    // file and alias must be no longer than the whole command.
    if (MciCommandParser::Parse(text, &command) == 0) {
        if (command.hasFrom && command.fromMs > MciCommandParser::kMaxFromMs)
            __builtin_trap();
        if (command.file.size() > text.size() || command.alias.size() > text.size())
            __builtin_trap();
    }
    return 0;
}
