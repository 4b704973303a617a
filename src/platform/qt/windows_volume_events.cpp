// Volume arrival and removal for the windows on Windows.
#include "platform/qt/windows_volume_events.h"

#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace pellaro::win {

WindowsVolumeEvents::WindowsVolumeEvents(WindowsDriveProvider& provider, QObject* parent)
    : QObject(parent), provider_(provider) {
  listener_.create();
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowsVolumeEvents::~WindowsVolumeEvents() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowsVolumeEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "windows_generic_MSG") return false;
  const auto* msg = static_cast<const MSG*>(message);
  if (msg->message != WM_DEVICECHANGE || msg->hwnd != reinterpret_cast<HWND>(listener_.winId())) return false;
  // The data behind lParam lives only during this call: read it now.
  std::vector<VolumeChange> changes = VolumeChangesFromDeviceMessage(msg->wParam, msg->lParam);
  if (!changes.empty()) {
    // The system waits for the broadcast to be answered; the lists are rebuilt after that, from
    // the event loop.
    QMetaObject::invokeMethod(
        this, [this, changes = std::move(changes)] { provider_.Announce(changes); }, Qt::QueuedConnection);
  }
  return false;  // the default handling answers the broadcast
}

}  // namespace pellaro::win
