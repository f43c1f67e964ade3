// Drives for one test: whatever a test installs through this object is
// undone when it goes out of scope, so a failed assertion half way through
// cannot leave its map to the tests that run after it.
#pragma once

#include <vector>

#include "platform/winapi/DriveMap.h"

class ScopedDriveMap {
public:
    // Remembers the table in use now; installs nothing yet.
    ScopedDriveMap();
    // Remembers the table in use now and installs drives.
    explicit ScopedDriveMap(std::vector<Drive> drives);
    // Puts the remembered table back.
    ~ScopedDriveMap();
    ScopedDriveMap(const ScopedDriveMap&) = delete;
    ScopedDriveMap& operator=(const ScopedDriveMap&) = delete;

    // Another table, or a map that follows source, for the rest of the scope.
    void Install(std::vector<Drive> drives);
    void InstallMounts(MountSource source);

private:
    std::vector<Drive> m_previous;
};
