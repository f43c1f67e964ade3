/*
 * Keeps hooks in setting order, with ids from a counter starting at 1, so 0 never names a hook.
 * CallKeyboardHooks walks a copy, so a hook may set or remove hooks while it runs.
 */
#include "platform/winapi/KeyboardHook.h"

#include <utility>
#include <vector>

namespace {
std::vector<std::pair<int, KeyboardHookProc>>& Hooks()
{
    static std::vector<std::pair<int, KeyboardHookProc>> hooks;
    return hooks;
}
}   // namespace

int SetKeyboardHook(KeyboardHookProc proc)
{
    static int last = 0;
    if (!proc)
        return 0;
    Hooks().emplace_back(++last, proc);
    return last;
}

void UnhookKeyboard(int hook)
{
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->first == hook) {
            hooks.erase(it);
            return;
        }
}

bool KeyboardHooked() { return !Hooks().empty(); }

bool CallKeyboardHooks(const KeyboardHookEvent& key)
{
    // Without hooks, the list is not copied.
    if (Hooks().empty())
        return false;
    const auto hooks = Hooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (it->second(key))
            return true;
    return false;
}
