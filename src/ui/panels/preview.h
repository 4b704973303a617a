// Rebuilds the preview of what goes where: Form6's list and text box, Form3's list.
#pragma once

#include <string>
#include <vector>

namespace pellaro {

class ReportList;

// The plan of a window's lists: its source rows, its ticked drive rows and the preserve depth of
// Form6's depth box (which loads Form6, unseen, when it is not loaded yet).
std::vector<std::string> CorrelateListviews(const ReportList* sources, const ReportList* drives);

// The depth that Form6's box holds now: its leading number, else 0.
double PreserveDepthFromForm6();

// Form6: the preview list and Text4 anew, each drive's Status "Ready" (ticked) or empty, and the
// number of ticked drives into the "drives at a time" box.
void CorrelateListviewsWrapper();

// Form3: its preview list anew and its drives' Status; no count. Untrapped: a failure goes to
// the caller's trap.
void CorrelateListviewsWrapper3();

}  // namespace pellaro
