/*
 * Thin wrappers over DriveMap that capture the current drive table when constructed and reinstall
 * that table when destroyed.
 */
#include "support/ScopedDriveMap.h"

#include <utility>

// The snapshot is taken before anything is installed; the delegating constructor depends on this
// order.
ScopedDriveMap::ScopedDriveMap() : m_previous(DriveMap::Current().Drives()) {}

ScopedDriveMap::ScopedDriveMap(std::vector<Drive> drives) : ScopedDriveMap() { Install(std::move(drives)); }

ScopedDriveMap::~ScopedDriveMap() { DriveMap::Install(m_previous); }

void ScopedDriveMap::Install(std::vector<Drive> drives) { DriveMap::Install(std::move(drives)); }

void ScopedDriveMap::InstallMounts(MountSource source) { DriveMap::InstallMounts(std::move(source)); }
