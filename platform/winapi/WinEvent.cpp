/*
 * Keeps a list of event hooks, each holding an inclusive range of event numbers and a callback.
 * NotifyWinEvent calls every hook whose range holds the event, in the order the hooks were set.
 */
#include "platform/winapi/WinEvent.h"

#include <vector>

namespace {

struct Hook {
    HWINEVENTHOOK id;
    DWORD min, max;
    WINEVENTPROC proc;
};

std::vector<Hook>& Hooks()
{
    static std::vector<Hook> hooks;
    return hooks;
}

}   // namespace

void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild)
{
    if (Hooks().empty())
        return;
    // A hook may unhook itself or another while it runs.
    const std::vector<Hook> hooks = Hooks();
    for (const Hook& h : hooks)
        if (event >= h.min && event <= h.max)
            h.proc(event, hwnd, idObject, idChild);
}

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, WINEVENTPROC proc)
{
    // Ids count up from 1 and are not reused, so 0 is free to mean failure and an old id never
    // unhooks a later hook.
    static HWINEVENTHOOK last = 0;
    if (!proc)
        return 0;
    Hooks().push_back(Hook{++last, eventMin, eventMax, proc});
    return last;
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook)
{
    auto& hooks = Hooks();
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
        if (it->id == hook) {
            hooks.erase(it);
            return TRUE;
        }
    return FALSE;
}
