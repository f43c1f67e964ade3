// A shell command for a test, as a user would type it: what it printed on
// its standard output, without the trailing blanks and line ends, and with
// status its exit code (-1 when it did not exit).
#pragma once

#include <string>

std::string Shell(const std::string& cmd, int* status = nullptr);
