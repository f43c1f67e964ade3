// AfxMessageBox: a modal box owned by the main window (or by the modal
// dialog that runs now, which gets the keyboard back after), with an OK button,
// the exclamation icon and the application title as caption. The current
// display presents it (tests install one that records). UI thread only.
#pragma once

#include "platform/framework/CString.h"
#include "platform/winapi/WinTypes.h"

// Shows text and returns the button pressed (IDOK).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// The application title: the program file's name without its extension.
CString AfxGetAppTitle();
void AfxSetAppTitle(const CString& title);
