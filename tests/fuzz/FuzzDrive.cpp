/*
 * Makes one temporary folder on the first call to Instance, maps drive c: onto it, and has it
 * removed at exit. WriteInput then overwrites a single file there with each input and returns the
 * file's drive path, so callers open it as the program would.
 */
#include "FuzzDrive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/winapi/DriveMap.h"

namespace {

constexpr const char* kInputName = "input.wav";

std::string& RootToRemove()
{
    static std::string root;
    return root;
}

void RemoveRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(RootToRemove(), ignored);
}

}   // namespace

FuzzDrive& FuzzDrive::Instance()
{
    static FuzzDrive drive;
    return drive;
}

FuzzDrive::FuzzDrive()
{
    char templ[] = "/tmp/brisola-fuzz-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_root = templ;
    // The exit handler takes no arguments, so the folder's path is kept where RemoveRoot can reach
    // it.
    RootToRemove() = m_root;
    std::atexit(RemoveRoot);
    DriveMap::Install({{'c', m_root}});
}

std::string FuzzDrive::WriteInput(const uint8_t* data, size_t size)
{
    const std::string path = m_root + "/" + kInputName;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    // An empty input still leaves an empty file, because fwrite is skipped only for zero bytes.
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    return std::string("c:\\") + kInputName;
}
