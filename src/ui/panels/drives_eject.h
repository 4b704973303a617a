// "Eject All" (Form6's PushButton19, Form4's PushButton4): prepares every ready removable drive
// for removal on a worker thread while the windows show the busy pointer, then rebuilds both
// destination lists and tells in one box which drives can be removed.
#pragma once

#include <QString>

class QWidget;

namespace pellaro {

// The window shows the busy pointer while an ejection runs (Form6 and Form4 ask for it).
void ShowBusyWhileEjecting(QWidget* window);

// `drive` empty: every ready removable drive; otherwise only the one with that root or name.
// Returns at once; DriveMonitor::ejectFinished tells the end. Refused, with a message, while a
// copy run is writing (see CopyRunScope); ignored while an ejection is already running.
// `runCanBeStopped`: the asking window has a command that stops the run, and the message says so.
void DrivesEject(const QString& drive = QString(), bool runCanBeStopped = true);

bool IsEjecting();

// The message shown when "Eject All" is pressed during a copy run.
QString EjectRefusedWhileCopyingMessage(bool runCanBeStopped = true);

}  // namespace pellaro
