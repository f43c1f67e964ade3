// The window layer's notices of what changed in a window or control, as the
// old system raised them for accessibility tools (NotifyWinEvent): windows
// made, shown and destroyed, the focus, a name, a state, a list's selection.
// Whoever watches (the accessibility layer) hooks them; without a hook a
// notice costs one test. UI thread.
#pragma once

#include "platform/winapi/WinTypes.h"

constexpr DWORD EVENT_SYSTEM_ALERT = 0x0002;
constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
constexpr DWORD EVENT_OBJECT_SHOW = 0x8002;
constexpr DWORD EVENT_OBJECT_HIDE = 0x8003;
constexpr DWORD EVENT_OBJECT_REORDER = 0x8004;
constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005;
constexpr DWORD EVENT_OBJECT_SELECTION = 0x8006;
constexpr DWORD EVENT_OBJECT_STATECHANGE = 0x800A;
constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
constexpr DWORD EVENT_OBJECT_NAMECHANGE = 0x800C;
constexpr DWORD EVENT_OBJECT_VALUECHANGE = 0x800E;

constexpr LONG OBJID_WINDOW = 0;
constexpr LONG OBJID_CARET = -8;
constexpr LONG OBJID_CLIENT = -4;
constexpr LONG CHILDID_SELF = 0;

// event, the window, which part of it (OBJID_*), and the child: a list's
// item index + 1, or CHILDID_SELF.
using WINEVENTPROC = void (*)(DWORD event, HWND hwnd, LONG idObject, LONG idChild);
using HWINEVENTHOOK = int;

// Calls every hook whose range holds event.
void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);
// 0 when proc is null.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, WINEVENTPROC proc);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);
