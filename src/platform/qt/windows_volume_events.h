// Volume arrival and removal for the windows on Windows: the WM_DEVICECHANGE broadcasts that a
// hidden top-level window receives, handed to the drive provider's listener from the event loop.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWindow>

#include "platform/windows/drive_provider.h"

namespace pellaro::win {

class WindowsVolumeEvents final : public QObject, public QAbstractNativeEventFilter {
 public:
  // Needs the application object; `provider` must outlive this object.
  explicit WindowsVolumeEvents(WindowsDriveProvider& provider, QObject* parent = nullptr);
  ~WindowsVolumeEvents() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The hidden window that the broadcasts go to.
  WId window() { return listener_.winId(); }

 private:
  WindowsDriveProvider& provider_;
  // The system sends volume broadcasts to top-level windows, shown or not (not to message-only
  // windows); this one is never shown and exists for them alone, so each broadcast is seen once.
  QWindow listener_;
};

}  // namespace pellaro::win
