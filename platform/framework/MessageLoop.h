// The message loop: the main loop and the modal loops of dialogs and
// boxes, in one place. Each round hands the posted messages to their
// windows (the main loop offers each to the pre-translation first), then
// sleeps on the current display until an event or a post arrives: an idle
// program does not wake up. UI thread.
#pragma once

#include <poll.h>

#include <functional>
#include <vector>

#include "platform/framework/DisplayHost.h"
#include "platform/winapi/WinTypes.h"

// Something besides the window system and the posted messages that the
// loop's one sleep waits for: descriptors to watch (a bus's sockets) and a
// bound on the sleep. Without one, the sleep is as before.
class SleepSource {
public:
    // Before the sleep: adds the descriptors to watch, and lowers
    // *timeoutMs (-1: none) to when the source wants to run at the latest.
    virtual void BeforeSleep(std::vector<pollfd>* fds, int* timeoutMs) = 0;
    // After it: fds holds what BeforeSleep added, with what happened.
    virtual void AfterSleep(const pollfd* fds, size_t count) = 0;

protected:
    ~SleepSource() = default;
};

void AddSleepSource(SleepSource* source);
void RemoveSleepSource(SleepSource* source);

// The host the loop lends the display it opens: pre-translation and the
// modal loop of the backend's own boxes.
DisplayHost& LoopHost();

// The loop of every loop: handles events and posted messages (each first
// offered to AfxPreTranslateMessage when preTranslate) until done() is
// true. done() is checked after each round, so what ends a loop must come
// as an event or a post (PostMessageA wakes the display).
void PumpUntil(bool preTranslate, const std::function<bool()>& done);
// Runs the modal loop of the framework for dialog (or a message box when
// dialog is null) until done() is true: events and posted messages are
// handled, without the main dialog's pre-translation.
void RunModalLoop(HWND dialog, const std::function<bool()>& done);
// Depth of the modal loops running now; 0 in the main loop.
int ModalDepth();
// The dialog of the innermost modal loop, or null (none, or a message box).
HWND ModalDialog();

// Offers an input message of dialog's window to the framework before the
// window system handles it: the main loop's pre-translation, or the dialog
// keys of the modal dialog that runs now. True when it was consumed.
bool FrameworkPreTranslate(HWND dialog, MSG* msg);
// Handles every posted message that is waiting. With preTranslate, each is
// first offered to AfxPreTranslateMessage (the main loop).
void AfxDrainPostedMessages(bool preTranslate);
