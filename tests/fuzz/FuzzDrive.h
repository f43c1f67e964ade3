// A temporary folder that stands as drive c: for the whole run of a fuzz
// target, with one file in it that each input overwrites. Removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzDrive {
public:
    // The one drive of the process; installs c: at its folder on first use.
    static FuzzDrive& Instance();

    // Writes the bytes as the file and returns its drive path ("c:\input.wav").
    std::string WriteInput(const uint8_t* data, size_t size);

private:
    FuzzDrive();
    std::string m_root;
};
