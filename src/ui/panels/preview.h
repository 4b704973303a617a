// The preview of what goes where, rebuilt from a window's source and destination lists: Form6's
// list and text box, Form3's list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/copy/copy_plan.h"
#include "ui/common/report_list.h"

namespace pellaro {

class PreserveDepth;
class TextWidths;

// The plan of a window's lists: its source rows, its ticked drive rows and the preserve depth.
std::vector<std::string> CorrelateListviews(const ReportList* sources, const ReportList* drives,
                                            const PreserveDepth& depth);

// The preview list's rows, made from the plan as they are drawn: a row costs a share of its source
// row's texts, not a string of its own.
class PreviewLines final : public ReportListModel::RowSource {
 public:
  explicit PreviewLines(PlanLines plan) : plan_(std::move(plan)) {}
  int count() const override;
  QString text(int row) const override;

  // At most `k` rows, those whose lines the estimate finds widest: the widest first.
  std::vector<int> WidestRows(const TextWidths& widths, int k) const;

 private:
  PlanLines plan_;
};

// The plan of a window's lists as preview rows; trapped as CorrelateListviews.
std::shared_ptr<const PreviewLines> PreviewLinesOf(const ReportList* sources, const ReportList* drives,
                                                   const PreserveDepth& depth);

class PreviewPanel {
 public:
  enum class Style {
    Form6,  // trapped as CorrelateListviewsWrapper; the ticked count goes to `tickedCount`
    Form3,  // untrapped (a failure goes to the caller's trap); no count
  };
  PreviewPanel(Style style, const ReportList* sources, ReportList* drives, ReportList* preview,
               const PreserveDepth& depth, std::function<void(int)> tickedCount = {});

  // The preview list anew, and each drive's Status "Ready" (ticked) or empty; for Form6 the
  // number of ticked drives, when any, to `tickedCount`.
  void Rebuild();

 private:
  void RebuildForm6();
  void RebuildForm3();

  Style style_;
  const ReportList* sources_;
  ReportList* drives_;
  ReportList* preview_;
  const PreserveDepth& depth_;
  std::function<void(int)> tickedCount_;
};

}  // namespace pellaro
