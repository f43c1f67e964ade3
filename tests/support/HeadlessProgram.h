// The program with no screen: its resources, drives of the test's own, the
// display without a screen (or one the test scripts), and the main dialog on
// the window models, given messages the way the display gives them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/framework/Display.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"
#include "support/TestDisplay.h"

class CBrowserDlg;

class HeadlessProgram : public ::testing::Test {
public:   // table rows reach the fixture from outside
    // Resources at 96 dpi, an empty posted queue, the display without a
    // screen; no drives installed yet, no dialog.
    void SetUp() override;
    // Closes the dialog, empties the queue and puts the plain display back;
    // the drives go back when the fixture goes.
    void TearDown() override;

    // Shows the test's display instead; returns it.
    template <class D>
    D* UseDisplay(std::unique_ptr<D> display)
    {
        D* shown = display.get();
        InstallTestDisplay(std::move(display));
        return shown;
    }

    // Makes dialog (a new main dialog when null) the program's main window.
    void OpenDialog(CBrowserDlg* dialog = nullptr);
    // Destroys the main dialog, which deletes itself.
    void CloseDialog();
    bool Alive() const;

    HWND Item(int id) const;

    // A message as the display gives it to window, which sits in dialog (the
    // main dialog when null): the running loop's pre-translation first; a
    // key it leaves reaches a list box as the list's view passes it on.
    // Returns whether the pre-translation took it.
    BOOL Deliver(HWND window, UINT message, WPARAM wParam, HWND dialog = nullptr);

    TempTree tree;
    ScopedDriveMap drives;
    CBrowserDlg* dlg = nullptr;
};
