// Whether a copy run is writing to the drives right now: ejecting a drive that is being
// written corrupts it, so "Eject All" refuses while one is. Both copy runs hold a CopyRunScope
// for as long as they write.
#pragma once

namespace pellaro {

bool IsCopyRunActive();

// Marks a copy run as active for its lifetime; scopes may nest or overlap.
class CopyRunScope {
 public:
  CopyRunScope();
  ~CopyRunScope();
  CopyRunScope(const CopyRunScope&) = delete;
  CopyRunScope& operator=(const CopyRunScope&) = delete;
};

}  // namespace pellaro
