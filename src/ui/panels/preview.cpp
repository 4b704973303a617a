// The preview of what goes where, rebuilt from a window's source and destination lists.
#include "ui/panels/preview.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <numeric>
#include <queue>

#include "base/error_trap.h"
#include "engine/copy/copy_plan.h"
#include "ui/common/report_list.h"
#include "ui/common/shared_models.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/preview_text.h"

namespace pellaro {

namespace {

// Collects each row's text in row order, with `checkedOnly` keeping only the ticked rows; it
// reserves room for every row even when it filters, and an empty model gives an empty vector.
std::vector<std::string> MainTexts(const ReportListModel* rows, bool checkedOnly) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(rows->count()));
  for (int i = 0; i < rows->count(); ++i) {
    if (!checkedOnly || rows->checked(i)) out.push_back(rows->text(i).toStdString());
  }
  return out;
}

// Every ticked drive gets "Ready" and every unticked one an empty status, so a status left from an
// earlier run never stays on a drive row.
void ResetStatuses(ReportListModel* drives) {
  for (int i = 0; i < drives->count(); ++i) {
    SetDriveStatus(*drives, i, drives->checked(i) ? QStringLiteral("Ready") : QString());
  }
}

}  // namespace

// The list model counts rows in `int`, so a plan with more lines than INT_MAX shows only the first
// INT_MAX of them.
int PreviewLines::count() const { return static_cast<int>(std::min<size_t>(plan_.size(), INT_MAX)); }

// The line is made from the plan's parts at the moment it is asked for; `row` must lie in [0,
// count()).
QString PreviewLines::text(int row) const { return QString::fromStdString(plan_.Line(static_cast<size_t>(row))); }

// Row numbers follow the plan's layout, source by source and drive by drive: with 3 drives, source
// 2 on drive 1 is row 2*3+1 = 7. A line's estimate is its source's width plus its drive's, so k
// lines from the k widest sources times the k widest drives always contain the k widest lines.
// With k <= 0 or an empty side the answer is empty.
std::vector<int> PreviewLines::WidestRows(const TextWidths& widths, int k) const {
  const size_t drives = plan_.driveCount();
  if (k <= 0 || drives == 0 || plan_.sourceCount() == 0) return {};
  // A line's estimate is its source's share plus its drive's: the widest lines pair the widest
  // few sources with the widest few drives.
  std::vector<qreal> rootWidth(drives);
  for (size_t d = 0; d < drives; ++d) rootWidth[d] = widths.Of(plan_.RootPart(d));
  std::vector<size_t> byRoot(drives);
  std::iota(byRoot.begin(), byRoot.end(), size_t{0});
  // The stable sort keeps the earlier drive first when two roots are equally wide.
  std::stable_sort(byRoot.begin(), byRoot.end(), [&](size_t a, size_t b) { return rootWidth[a] > rootWidth[b]; });
  byRoot.resize(std::min(drives, static_cast<size_t>(k)));

  using Estimate = std::pair<qreal, size_t>;
  // Min-heap capped at k: each source is pushed, and the narrowest is popped whenever there are
  // more than k. It ends holding the k widest sources after one pass, with no sort of every
  // source.
  std::priority_queue<Estimate, std::vector<Estimate>, std::greater<>> widestSources;
  for (size_t s = 0; s < plan_.sourceCount(); ++s) {
    widestSources.emplace(widths.Of(plan_.SourcePart(s)) + widths.Of(plan_.TailPart(s)) + widths.Of(plan_.NamePart(s)), s);
    if (widestSources.size() > static_cast<size_t>(k)) widestSources.pop();
  }
  std::vector<Estimate> lines;
  for (; !widestSources.empty(); widestSources.pop()) {
    const auto [width, s] = widestSources.top();
    // Each kept source is paired with each kept drive, giving at most k*k candidates, each keyed
    // by its row number s*drives+d.
    for (const size_t d : byRoot) lines.emplace_back(width + rootWidth[d], s * drives + d);
  }
  // Widest first; on equal widths the pair comparison puts the larger row number first.
  std::sort(lines.begin(), lines.end(), std::greater<>());
  std::vector<int> rows;
  for (size_t i = 0; i < lines.size() && rows.size() < static_cast<size_t>(k); ++i) {
    // A row number beyond INT_MAX cannot be shown by the list, so it is skipped and the next
    // candidate takes its place.
    if (lines[i].second <= static_cast<size_t>(INT_MAX)) rows.push_back(static_cast<int>(lines[i].second));
  }
  return rows;
}

// Reads the depth, every source row and only the ticked drive rows, each step under the trap with
// its own number, then builds the plan as strings.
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

// Takes the same steps as CorrelateListviews, but keeps the plan as PlanLines, which the preview
// list draws from, and hands the roots over by move. `lines` stays null unless step 106 completes.
std::shared_ptr<const PreviewLines> PreviewLinesOf(const ReportList* sources, const ReportList* drives,
                                                   const PreserveDepth& depth) {
  Trap trap("Copy", "CorrelateListviews");
  const double preserve = trap.Value(100, 0.0, [&] { return depth.value(); });
  std::vector<std::string> sourceTexts;
  std::vector<std::string> roots;
  trap.Do(102, [&] { sourceTexts = MainTexts(sources->rows(), false); });
  trap.Do(104, [&] { roots = MainTexts(drives->rows(), true); });
  std::shared_ptr<const PreviewLines> lines;
  trap.Do(106, [&] { lines = std::make_shared<PreviewLines>(PlanLines(sourceTexts, std::move(roots), preserve)); });
  return lines;
}

PreviewPanel::PreviewPanel(Style style, const ReportList* sources, ReportList* drives, ReportList* preview,
                           const PreserveDepth& depth, std::function<void(int)> tickedCount)
    : style_(style), sources_(sources), drives_(drives), preview_(preview), depth_(depth),
      tickedCount_(std::move(tickedCount)) {}

// Form6 runs each step under the trap and reports the ticked count; Form3 runs the same steps
// bare.
void PreviewPanel::Rebuild() {
  if (style_ == Style::Form6) {
    RebuildForm6();
  } else {
    RebuildForm3();
  }
}

// The order matters. The preview is emptied and the statuses reset before the early return, so an
// empty source or drive list leaves an empty preview and fresh statuses rather than the last plan.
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
  std::shared_ptr<const PreviewLines> lines;
  trap.Do(114, [&] { lines = PreviewLinesOf(sources_, drives_, depth_); });
  // An empty plan leaves the preview as cleared above instead of installing a row source with no
  // rows.
  trap.When(116, [&] { return lines && lines->count() > 0; }, [&] { preview_->rows()->setRowSource(lines); });
  int checked = 0;
  trap.Do(118, [&] {
    for (int i = 0; i < drives->count(); ++i) checked += drives->checked(i) ? 1 : 0;
  });
  // With no drive ticked, or no callback given, `tickedCount_` is not called.
  trap.When(120, [&] { return checked != 0 && tickedCount_; }, [&] { tickedCount_(checked); });
}

// Same steps as RebuildForm6 with no trap, so anything that throws goes to the caller.
void PreviewPanel::RebuildForm3() {
  ReportListModel* drives = drives_->rows();
  preview_->rows()->clear();
  if (drives->count() >= 1) ResetStatuses(drives);
  if (sources_->rows()->count() == 0 || drives->count() == 0) return;
  std::shared_ptr<const PreviewLines> lines = PreviewLinesOf(sources_, drives_, depth_);
  if (lines && lines->count() > 0) preview_->rows()->setRowSource(std::move(lines));
}

}  // namespace pellaro
