/*
 * Starts and stops a private headless sway for Wayland tests. Start forks sway with its own
 * runtime folder and config, and polls until both its Wayland and IPC sockets exist. It then
 * points this process's environment at that sway and sets the first output to 1280 x 1024. Stop
 * ends the child and undoes the environment changes.
 */
#include "support/HeadlessSway.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/Shell.h"
#include "support/WaitUntil.h"

bool HeadlessSway::Available(std::string* why)
{
    // "command -v" fails if any of the names is missing, so "ok" is printed only when all five
    // tools are found.
    if (Shell("command -v sway swaymsg wtype grim >/dev/null && echo ok") == "ok")
        return true;
    *why = "needs sway, wtype and grim";
    return false;
}

bool HeadlessSway::Start(const std::string& runtime, std::string* why)
{
    runtime_ = runtime;
    // Set to 0700 because the runtime folder is where sway writes its sockets and log.
    chmod(runtime.c_str(), 0700);
    std::ofstream(runtime + "/config") << "xwayland disable\n"
                                          "default_border none\n"
                                          "default_floating_border none\n"
                                          "focus_follows_mouse no\n";
    pid_ = fork();
    if (pid_ < 0)
        return false;
    // The child is given a headless, pixman-only environment with no input devices, and its stderr
    // goes to sway.log. If the log cannot be opened it exits with 126; if the exec fails it exits
    // with 127.
    if (pid_ == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!freopen((runtime + "/sway.log").c_str(), "w", stderr))
            _exit(126);
        execlp("sway", "sway", "-c", (runtime + "/config").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string wayland, ipc;
    // Polls every 30 ms, for up to 5000 ms, until both a "wayland-N" socket and a
    // "sway-ipc.*.sock" socket are present.
    if (!WaitUntil(
            [&] {
                wayland = Shell("cd " + runtime + " && ls | grep -E '^wayland-[0-9]+$' | head -1");
                ipc = Shell("ls " + runtime + "/sway-ipc.*.sock 2>/dev/null | head -1");
                return !wayland.empty() && !ipc.empty();
            },
            5000, 30)) {
        *why = "sway did not start: " + Shell("tail -5 " + runtime + "/sway.log");
        return false;
    }
    // DISPLAY is saved so that Stop can restore it; an unset DISPLAY is saved as "".
    previousDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    setenv("SWAYSOCK", ipc.c_str(), 1);
    setenv("FLTK_BACKEND", "wayland", 1);
    // Reads the first "name" field from swaymsg's JSON list of outputs.
    output_ = Shell("swaymsg -t get_outputs | grep -o '\"name\": *\"[^\"]*\"' | head -1 | sed 's/.*\"\\(.*\\)\"$/\\1/'");
    if (output_.empty()) {
        *why = "no output";
        return false;
    }
    Shell("swaymsg output " + output_ + " resolution 1280x1024 position 0 0");
    return true;
}

void HeadlessSway::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Sends SIGTERM and waits up to 3 s for the child to exit. Only after that does it send
    // SIGKILL and wait without a limit.
    if (!WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 3000, 30)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Setting pid_ to -1 makes any later Stop, including the one in the destructor, return
    // immediately.
    pid_ = -1;
    if (!previousDisplay_.empty())
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SWAYSOCK");
    unsetenv("FLTK_BACKEND");
}
