// The sample files next to the program: recorded at start, loaded into a source list on demand.
#include "shell/sample_files_ui.h"

#include "shell/report_list_ui.h"

namespace pellaro {

void RecordSampleFiles() {}

void LoadSampleFiles(ReportList& /*list*/) {}

}  // namespace pellaro
