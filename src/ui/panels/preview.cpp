// Rebuilds the preview of what goes where: Form6's list and text box, Form3's list.
#include "ui/panels/preview.h"

#include <QLineEdit>
#include <QStringList>

#include "base/error_trap.h"
#include "engine/copy/copy_plan.h"
#include "ui/common/navigator.h"
#include "ui/common/report_list.h"
#include "ui/windows/form3.h"
#include "ui/windows/form6.h"

namespace pellaro {

namespace {

constexpr int kStatusColumn = 2;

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
    drives->setText(i, kStatusColumn, drives->checked(i) ? QStringLiteral("Ready") : QString());
  }
}

QStringList PreviewLines(const std::vector<std::string>& plan) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(plan.size()));
  for (const std::string& entry : plan) lines << QString::fromStdString(PreviewLine(entry));
  return lines;
}

}  // namespace

double PreserveDepthFromForm6() { return PreserveDepthOf(windows().form6().Text2->text().toStdString()); }

std::vector<std::string> CorrelateListviews(const ReportList* sources, const ReportList* drives) {
  Trap trap("Copy", "CorrelateListviews");
  std::vector<std::string> plan;
  const double depth = trap.Value(100, 0.0, [] { return PreserveDepthFromForm6(); });
  std::vector<std::string> sourceTexts;
  std::vector<std::string> roots;
  trap.Do(102, [&] { sourceTexts = MainTexts(sources->rows(), false); });
  trap.Do(104, [&] { roots = MainTexts(drives->rows(), true); });
  trap.Do(106, [&] { plan = CorrelateListviews(sourceTexts, roots, depth); });
  return plan;
}

void CorrelateListviewsWrapper() {
  Trap trap("Copy", "CorrelateListviewsWrapper");
  Form6* form = nullptr;
  if (!trap.Do(100, [&] { form = &windows().form6(); })) return;
  ReportListModel* sources = form->ListView1->rows();
  ReportListModel* drives = form->ListView2->rows();
  // Text4 draws the preview list's rows, so emptying the list empties it.
  trap.Do(102, [&] { form->ListView3->rows()->clear(); });
  if (trap.Test(104, [&] { return drives->count() >= 1; })) {
    trap.Do(106, [&] { ResetStatuses(drives); });
  }
  if (trap.Test(110, [&] { return sources->count() == 0 || drives->count() == 0; })) return;
  std::vector<std::string> plan;
  trap.Do(114, [&] { plan = CorrelateListviews(form->ListView1, form->ListView2); });
  trap.Do(116, [&] { form->ListView3->rows()->appendTexts(PreviewLines(plan)); });
  int checked = 0;
  trap.Do(118, [&] {
    for (int i = 0; i < drives->count(); ++i) checked += drives->checked(i) ? 1 : 0;
  });
  trap.When(120, [&] { return checked != 0; }, [&] { form->Text1->setText(QString::number(checked)); });
}

void CorrelateListviewsWrapper3() {
  Form3& form = windows().form3();
  ReportListModel* drives = form.ListView2->rows();
  form.ListView3->rows()->clear();
  if (drives->count() >= 1) ResetStatuses(drives);
  if (form.ListView1->rows()->count() == 0 || drives->count() == 0) return;
  form.ListView3->rows()->appendTexts(PreviewLines(CorrelateListviews(form.ListView1, form.ListView2)));
}

}  // namespace pellaro
