// Whether a copy run is writing to the drives right now.
#include "engine/drives/copy_run_flag.h"

#include <atomic>

namespace pellaro {

namespace {
std::atomic<int>& ActiveRuns() {
  static std::atomic<int> runs{0};
  return runs;
}
}  // namespace

bool IsCopyRunActive() { return ActiveRuns().load() > 0; }

CopyRunScope::CopyRunScope() { ++ActiveRuns(); }
CopyRunScope::~CopyRunScope() { --ActiveRuns(); }

}  // namespace pellaro
