// Where the running program's executable lies, whatever name or symlink
// started it. Any thread.
#pragma once

#include <string>

// The executable's absolute path; empty when the system does not say.
std::string ExecutablePath();
