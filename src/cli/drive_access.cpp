// The drives of one command, from the platform's one choice of backend.
#include "cli/drive_access.h"

#include <stdexcept>

#include "platform/drive_backend.h"

namespace pellaro::cli {

std::unique_ptr<DriveProvider> OpenDriveProvider(bool demo) {
  DriveBackend backend = OpenDriveBackend(demo, DriveUse::OneCommand);
  if (!backend.problem.empty()) throw std::runtime_error(backend.problem);
  if (!backend.provider) throw std::runtime_error("no drive backend could be opened");
  return std::move(backend.provider);
}

}  // namespace pellaro::cli
