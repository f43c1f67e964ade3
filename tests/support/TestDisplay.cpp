/*
 * Routes a test's display behind a live RecordingMessageBoxes when there is one. It also provides
 * a scripted display that answers file-save and yes/no prompts from queues and can cancel dialogs.
 */
#include "support/TestDisplay.h"

#include <utility>

#include "platform/winapi/PostedQueue.h"
#include "support/RecordingMci.h"
#include "platform/winapi/Window.h"

void InstallTestDisplay(std::unique_ptr<Display> display)
{
    // With a recorder live, the display goes behind it, so message boxes are still recorded.
    if (RecordingMessageBoxes* boxes = RecordingMessageBoxes::Current())
        boxes->InstallBehind(std::move(display));
    else
        InstallDisplay(std::move(display));
}

void InstallNullDisplay() { InstallTestDisplay(std::make_unique<NullDisplay>()); }

ScopedDisplay::ScopedDisplay(std::unique_ptr<Display> display) { InstallTestDisplay(std::move(display)); }

// Puts a null display in place rather than whatever display was installed before.
ScopedDisplay::~ScopedDisplay() { InstallNullDisplay(); }

bool ScriptedDisplay::ChooseSaveFile(const FileChooserRequest& request, std::string* chosen)
{
    requests.push_back(request);
    // An empty queue, or an empty entry in it, answers the save prompt as cancelled.
    if (choices.empty())
        return false;
    std::string choice = std::move(choices.front());
    choices.pop_front();
    if (choice.empty())
        return false;
    *chosen = std::move(choice);
    return true;
}

bool ScriptedDisplay::AskYesNo(HWND, const CString&, const CString& text)
{
    questions.push_back(text.str());
    // Once the queued answers run out, each question gets the value of yes.
    if (answers.empty())
        return yes;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedDisplay::CreateViews(HWND dialog)
{
    // When cancelDialogsBut is nonzero, every dialog with another id gets a posted IDCANCEL click
    // as soon as its views are created.
    if (cancelDialogsBut != 0 && dialog->id != cancelDialogsBut)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}
