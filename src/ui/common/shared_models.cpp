// What several windows share: the preserve depth and the single-slot lists.
#include "ui/common/shared_models.h"

#include "engine/copy/copy_plan.h"
#include "ui/common/settings.h"

namespace pellaro {

// Until setText is first called, the text is read from the store on every call, so a later write
// of "Preserve" shows here; after that the stored value is no longer read.
QString PreserveDepth::text() const {
  if (text_) return *text_;
  return ReadSetting(QStringLiteral("Preserve"), 0);
}

void PreserveDepth::setText(const QString& text) {
  // Setting the same text again emits nothing, but the first set always emits, even when it
  // matches the stored value.
  if (text_ && *text_ == text) return;
  text_ = text;
  emit changed();
}

double PreserveDepth::value() const { return PreserveDepthOf(text().toStdString()); }

std::vector<std::string> SlotLists::SourceTexts() const {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(sources.count()));
  for (int i = 0; i < sources.count(); ++i) out.push_back(sources.text(i).toStdString());
  return out;
}

std::vector<std::string> SlotLists::TickedRoots() const {
  std::vector<std::string> out;
  for (int i = 0; i < drives.count(); ++i) {
    if (drives.checked(i)) out.push_back(drives.text(i).toStdString());
  }
  return out;
}

}  // namespace pellaro
