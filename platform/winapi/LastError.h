// The calling thread's last error, as a call that fails leaves it for its
// caller: here an errno value (0: none), not one of the old system's codes.
#pragma once

#include "platform/winapi/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);
