// The preview of what goes where, rebuilt from a window's source and destination lists.
#include "ui/panels/preview.h"

#include <QStringList>

#include "base/error_trap.h"
#include "engine/copy/copy_plan.h"
#include "ui/common/report_list.h"
#include "ui/common/shared_models.h"
#include "ui/panels/destination_list.h"

namespace pellaro {

namespace {

std::vector<std::string> MainTexts(const ReportListModel* rows, bool checkedOnly) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(rows->count()));
  for (int i = 0; i < rows->count(); ++i) {
    if (!checkedOnly || rows->checked(i)) out.push_back(rows->text(i).toStdString());
  }
  return out;
}

void ResetStatuses(ReportListModel* drives) {
  for (int i = 0; i < drives->count(); ++i) {
    SetDriveStatus(*drives, i, drives->checked(i) ? QStringLiteral("Ready") : QString());
  }
}

QStringList PreviewLines(const std::vector<std::string>& plan) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(plan.size()));
  for (const std::string& entry : plan) lines << QString::fromStdString(PreviewLine(entry));
  return lines;
}

}  // namespace

std::vector<std::string> CorrelateListviews(const ReportList* sources, const ReportList* drives,
                                            const PreserveDepth& depth) {
  Trap trap("Copy", "CorrelateListviews");
  std::vector<std::string> plan;
  const double preserve = trap.Value(100, 0.0, [&] { return depth.value(); });
  std::vector<std::string> sourceTexts;
  std::vector<std::string> roots;
  trap.Do(102, [&] { sourceTexts = MainTexts(sources->rows(), false); });
  trap.Do(104, [&] { roots = MainTexts(drives->rows(), true); });
  trap.Do(106, [&] { plan = CorrelateListviews(sourceTexts, roots, preserve); });
  return plan;
}

PreviewPanel::PreviewPanel(Style style, const ReportList* sources, ReportList* drives, ReportList* preview,
                           const PreserveDepth& depth, std::function<void(int)> tickedCount)
    : style_(style), sources_(sources), drives_(drives), preview_(preview), depth_(depth),
      tickedCount_(std::move(tickedCount)) {}

void PreviewPanel::Rebuild() {
  if (style_ == Style::Form6) {
    RebuildForm6();
  } else {
    RebuildForm3();
  }
}

void PreviewPanel::RebuildForm6() {
  Trap trap("Copy", "CorrelateListviewsWrapper");
  const ReportListModel* sources = sources_->rows();
  ReportListModel* drives = drives_->rows();
  // Text4 draws the preview list's rows, so emptying the list empties it.
  trap.Do(102, [&] { preview_->rows()->clear(); });
  if (trap.Test(104, [&] { return drives->count() >= 1; })) {
    trap.Do(106, [&] { ResetStatuses(drives); });
  }
  if (trap.Test(110, [&] { return sources->count() == 0 || drives->count() == 0; })) return;
  std::vector<std::string> plan;
  trap.Do(114, [&] { plan = CorrelateListviews(sources_, drives_, depth_); });
  trap.Do(116, [&] { preview_->rows()->appendTexts(PreviewLines(plan)); });
  int checked = 0;
  trap.Do(118, [&] {
    for (int i = 0; i < drives->count(); ++i) checked += drives->checked(i) ? 1 : 0;
  });
  trap.When(120, [&] { return checked != 0 && tickedCount_; }, [&] { tickedCount_(checked); });
}

void PreviewPanel::RebuildForm3() {
  ReportListModel* drives = drives_->rows();
  preview_->rows()->clear();
  if (drives->count() >= 1) ResetStatuses(drives);
  if (sources_->rows()->count() == 0 || drives->count() == 0) return;
  preview_->rows()->appendTexts(PreviewLines(CorrelateListviews(sources_, drives_, depth_)));
}

}  // namespace pellaro
