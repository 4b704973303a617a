// The names of the copy routines' temporary files, shared by every platform.
#include <string>

#include "platform/file_copy.h"

namespace pellaro {

bool IsCopyTemporaryName(const std::string& name) {
  // ".pellaro-" + hex digits (and dashes between numbers) + ".part": nothing a user names a file.
  static const std::string kPrefix = ".pellaro-";
  static const std::string kSuffix = ".part";
  if (name.size() <= kPrefix.size() + kSuffix.size()) return false;
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
  const std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (middle.front() == '-' || middle.back() == '-') return false;
  for (char c : middle) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

}  // namespace pellaro
