// The single-slot list window: source list, destination drives, then "Next >" to the run.
#include "ui/windows/form3.h"

#include <QCloseEvent>
#include <QPushButton>

#include "base/error_trap.h"
#include "ui/common/prompts.h"
#include "ui/common/report_list.h"
#include "ui/common/settings.h"
#include "ui/common/shared_models.h"
#include "ui/common/window.h"
#include "ui/panels/destination_list.h"
#include "ui/panels/preview.h"
#include "ui/panels/source_list.h"
#include "ui/windows/form1.h"
#include "ui/windows/form4.h"
#include "ui/windows/form5.h"
#include "ui/windows/navigator.h"

namespace pellaro {

// Lays out the window in twips. The source and drive lists show the shared models' single-slot
// lists, which Form4 later reads through the same SharedModels when it copies. The preview list
// gets no model of its own.
Form3::Form3(SharedModels& models, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form3"));
  setFixedSize(Twips(8040), Twips(8970));
  PushButton13 = MakeButton(this, QStringLiteral("PushButton13"), QStringLiteral("< Back"), 120, 120, 7800, 405);
  // Rows added here land in models.slot.sources, the list Form4's sources hook reads through
  // SourceTexts.
  ListView1 = new ReportList(this, QStringLiteral("ListView1"), &models.slot.sources);
  ListView1->setGeometry(TwipsRect(120, 630, 7800, 2535));
  PushButton1 = MakeButton(this, QStringLiteral("PushButton1"), QStringLiteral("Add Files"), 120, 3250, 3840, 405);
  PushButton4 = MakeButton(this, QStringLiteral("PushButton4"), QStringLiteral("Add All Files In Folder"), 4080,
                           3250, 3840, 405);
  PushButton12 = MakeButton(this, QStringLiteral("PushButton12"), QStringLiteral("Add Folder"), 120, 3760, 3840, 405);
  PushButton6 = MakeButton(this, QStringLiteral("PushButton6"), QStringLiteral("Clear List"), 4080, 3760, 3840, 405);
  PushButton8 = MakeButton(this, QStringLiteral("PushButton8"), QStringLiteral("Load List Of Files From Text File"),
                           120, 4270, 3840, 405);
  PushButton9 = MakeButton(this, QStringLiteral("PushButton9"), QStringLiteral("Load Sample/Example Files"), 4080,
                           4270, 3840, 405);
  PushButton17 = MakeButton(this, QStringLiteral("PushButton17"), QStringLiteral("Remove Filenames Containing X"),
                            120, 4780, 3840, 405);
  PushButton11 = MakeButton(this, QStringLiteral("PushButton11"), QStringLiteral("Remove Filenames Not Contain.X"),
                            4080, 4780, 3840, 405);
  // The ticks are stored in models.slot.drives, so they are the roots Form4's run takes from
  // TickedRoots.
  ListView2 = new ReportList(this, QStringLiteral("ListView2"), &models.slot.drives, /*checkable=*/true);
  ListView2->setGeometry(TwipsRect(120, 5290, 7800, 1545));
  PushButton14 = MakeButton(this, QStringLiteral("PushButton14"), QStringLiteral("I Don't See My Drive"), 120, 6930,
                            7800, 405);
  PushButton10 = MakeButton(this, QStringLiteral("PushButton10"), QStringLiteral("Refresh List"), 120, 7440, 3840, 405);
  PushButton7 = MakeButton(this, QStringLiteral("PushButton7"), QStringLiteral("Clear List"), 4080, 7440, 3840, 405);
  PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Check All"), 120, 7950, 3840, 405);
  PushButton5 = MakeButton(this, QStringLiteral("PushButton5"), QStringLiteral("Uncheck All"), 4080, 7950, 3840, 405);
  PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("Next >"), 120, 8460, 7800, 405);
  // The preview list sits below the visible client area.
  ListView3 = new ReportList(this, QStringLiteral("ListView3"));
  // Its top, at 10410 twips, is below the window's fixed height of 8970, so the fixed size keeps
  // it out of view.
  ListView3->setGeometry(TwipsRect(120, 10410, 7800, 1545));
  ListView3->setToolTip(QStringLiteral("Move | line to right and out of window to reveal full names."));

  // Form6's depth box decides the depth here too: the preview shows what the run will do.
  preview_ = std::make_unique<PreviewPanel>(PreviewPanel::Style::Form3, ListView1, ListView2, ListView3, models.depth);
  // Both panels call this one callback, so any change to the sources or to the drives redraws the
  // preview.
  auto rebuildPreview = [this] { preview_->Rebuild(); };
  sources_ = new SourceListPanel(
      this, ListView1, QStringLiteral("Form3"),
      {PushButton1, PushButton4, PushButton12, PushButton8, PushButton6, PushButton17, PushButton11, PushButton9},
      rebuildPreview);
  // The second argument after the list is what "I Don't See My Drive" does: it opens the
  // all-drives dialog.
  destinations_ = new DestinationListPanel(
      this, ListView2, QStringLiteral("Form3"), {PushButton10, PushButton7, PushButton3, PushButton5, PushButton14},
      [] {
        // OpenForm1 is read only when Form5 closes, so setting it after show() still applies. With
        // false, Form5 relists through ListDrives3 and returns to window 3.
        Form5& dialog = windows().form5();
        dialog.show();
        dialog.OpenForm1 = false;
      },
      rebuildPreview);

  // Only Back and Next are wired here; the panels take the other buttons.
  connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Click(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
}

Form3::~Form3() = default;

// The columns come before BuildList at 94, so the drive rows fill the four drive columns made
// here.
void Form3::Form_Load() {
  Trap trap("Form3", "Form_Load");
  trap.Do(100, [&] { UseSystemColours(this); });
  trap.Do(102, [&] { SetStandardCaption(this); });
  trap.Do(104, [&] { SetAppTitle(); });
  trap.Do(106, [&] { UseHandCursor(this); });
  trap.Do(108, [&] {
    ListView1->addColumn(QStringLiteral("Source File(s)"), 7000);
    ListView2->addColumn(QStringLiteral("Destination Drive"), 2400);
    ListView2->addColumn(QStringLiteral("Drive Label"), 1500);
    ListView2->addColumn(QStringLiteral("Port"), 1800);
    ListView2->addColumn(QStringLiteral("Status"), 1700);
    // The preview column is not part of this window's design; the hidden list still needs one.
    ListView3->addColumn(QStringLiteral("Summary/Preview Before Copying"), 7000);
  });
  trap.Do(110, [&] { destinations_->BuildList(); });
}

// Form1 is shown before this window hides, so a visible window always remains.
void Form3::PushButton13_Click() {
  Trap trap("Form3", "PushButton13_Click");
  trap.Do(100, [&] { windows().form1().show(); });
  trap.Do(102, [&] { hide(); });
}

// Only the source count is checked. With sources but no ticked drive, the run window still opens.
void Form3::PushButton2_Click() {
  Trap trap("Form3", "PushButton2_Click");
  if (trap.Test(100, [&] { return ListView1->rows()->count() > 0; })) {
    // Showing the run window activates it, which starts the first run.
    trap.Do(102, [&] { windows().form4().show(); });
    // Form4 starts its run from a queued call after its show event, so this hide takes effect
    // before the copying begins.
    trap.Do(104, [&] { hide(); });
  } else {
    // Nothing changes on an empty list: the window stays open and shows the message.
    trap.Do(106, [&] { prompts().Message(QStringLiteral("No files added.")); });
  }
}

// Closing this window ends the program rather than going back to Form1. It stores "3" under
// Form3Start; Form6 stores "6" under the same key when it closes.
void Form3::closeEvent(QCloseEvent* event) {
  event->accept();
  WriteSetting(QStringLiteral("Form3Start"), QStringLiteral("3"));
  windows().EndProgram();
}

}  // namespace pellaro
