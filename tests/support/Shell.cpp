/*
 * Runs a command through popen and collects everything it prints to standard output, plus its exit
 * status when one is requested.
 */
#include "support/Shell.h"

#include <sys/wait.h>

#include <cstdio>

std::string Shell(const std::string& cmd, int* status)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[512];
    // Reads in 512-byte chunks, so output lines of any length are collected whole.
    while (fgets(buf, sizeof buf, p))
        out += buf;
    const int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    // Strips trailing newlines and spaces only, so "ok\n" compares equal to "ok".
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
