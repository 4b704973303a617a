// Rebuilds the preview of what goes where: Form6's list and text box, Form3's list.
#pragma once

namespace pellaro {

void CorrelateListviewsWrapper();
void CorrelateListviewsWrapper3();

}  // namespace pellaro
