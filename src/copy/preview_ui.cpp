// Rebuilds the preview of what goes where: Form6's list and text box, Form3's list.
#include "copy/preview_ui.h"

namespace pellaro {

void CorrelateListviewsWrapper() {}
void CorrelateListviewsWrapper3() {}

}  // namespace pellaro
