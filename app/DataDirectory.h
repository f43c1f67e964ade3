// Finding the folder that holds the files delivered with the program
// (Info.tnv). The program opens "Info.tnv" by a bare name, so at start that
// folder becomes the current directory unless the current one already holds
// the file. Main thread, before any window exists.
#pragma once

#include <filesystem>

class DataDirectory {
public:
    // The file whose presence marks a data folder.
    static constexpr const char* kMarkerFileName = "Info.tnv";

    // The data folder for an executable at exePath: its own folder (a build
    // tree) or <exe folder>/../share/brisola (an installed tree), whichever
    // holds the marker first; empty when neither does.
    static std::filesystem::path Find(const std::filesystem::path& exePath);

    // Changes to Find(/proc/self/exe) when the current directory has no
    // marker file and a data folder is found; otherwise leaves the current
    // directory alone. Returns the current directory afterwards. Never throws.
    static std::filesystem::path Enter();
};
