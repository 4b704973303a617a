// Start-up of the windowed program: error box, navigator, start window.
#pragma once

class QApplication;

namespace pellaro {

// Wires the error box to the prompts and makes trapped failures visible.
void InstallErrorBox();

// Loads the start window, which may reopen the window recorded at the last close, and shows
// it unless it did.
void StartWindows();

// Loads the start window (which may reopen the window recorded at the last close) and runs
// the event loop.
int RunWindows(QApplication& app);

}  // namespace pellaro
