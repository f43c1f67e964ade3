// A hook on the whole keyboard, called for every key before any window of
// the program sees it, as the old system's low-level keyboard hook was: a
// screen reader hears each key there and may keep its own keys (the hook
// swallows them). Without a hook a key costs one test. UI thread.
#pragma once

#include <string>

#include "platform/winapi/WinTypes.h"

constexpr unsigned kKeyShift = 1u << 0;
constexpr unsigned kKeyCapsLock = 1u << 1;
constexpr unsigned kKeyControl = 1u << 2;
constexpr unsigned kKeyAlt = 1u << 3;
constexpr unsigned kKeyNumLock = 1u << 4;
constexpr unsigned kKeySuper = 1u << 6;

struct KeyboardHookEvent {
    bool down = true;
    UINT vk = 0;              // the virtual-key code, 0 for a key without one
    unsigned keysym = 0;      // the key's X keysym
    unsigned keycode = 0;     // the hardware key code where the display gives it, else 0
    unsigned modifiers = 0;   // kKey* held before this key
    std::string text;         // what the key types, UTF-8 (a release: what its press typed)
    std::string keysymName;   // the key's X keysym name ("Down", "KP_Insert")
    DWORD time = 0;           // milliseconds
};

// True when the hook swallows the key.
using KeyboardHookProc = bool (*)(const KeyboardHookEvent& key);

// 0 when proc is null.
int SetKeyboardHook(KeyboardHookProc proc);
void UnhookKeyboard(int hook);
// Whether any hook is set: the key need not be described when none is.
bool KeyboardHooked();
// Offers the key to every hook, the last set first, until one swallows it.
bool CallKeyboardHooks(const KeyboardHookEvent& key);
