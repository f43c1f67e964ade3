/*
 * Resolves the executable from the /proc/self/exe link.
 */
#include "platform/winapi/Executable.h"

#include <unistd.h>

std::string ExecutablePath()
{
    char buf[4096];
    // readlink adds no NUL, so exactly n bytes are taken; a failure gives "".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
