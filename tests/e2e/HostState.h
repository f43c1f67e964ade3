#pragma once

#include <fstream>
#include <map>
#include <string>

// What the end-to-end host writes of the program after each change it sees:
// one "key=value" line each.
inline std::map<std::string, std::string> ReadHostState(const std::string& path)
{
    std::map<std::string, std::string> m;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

inline std::string HostStateValue(const std::string& path, const std::string& key, const std::string& missing)
{
    const auto m = ReadHostState(path);
    const auto it = m.find(key);
    return it == m.end() ? missing : it->second;
}
