// WinExec of the old system: starts a program and does not wait for it.
// "explorer.exe" stands for the desktop's file manager. The program runs
// in a session of its own, without a shell; nothing of it is left to reap
// (it is started through an intermediate process that ends at once). UI
// thread.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"

// Greater than 31 when the program started; ERROR_FILE_NOT_FOUND (2) when
// none of the candidates could be started. cmdShow is not used: the program
// shows itself as it likes.
UINT WinExec(LPCSTR cmdLine, UINT cmdShow);

// The commands tried in turn for "explorer.exe": xdg-open on the home
// folder, then the usual file managers on it.
std::vector<std::vector<std::string>> FileManagerCommands(const std::string& home);
// The executable that name finds along searchPath (":"-separated), or "".
std::string FindOnPath(const std::string& name, const std::string& searchPath);
