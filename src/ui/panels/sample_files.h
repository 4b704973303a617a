// The sample files next to the program: recorded at start, loaded into a source list on demand.
#pragma once

class QWidget;

namespace pellaro {

class ReportList;

// Records the files of the Samples folder in the setting "Snapshot" (scrambled).
void RecordSampleFiles();

// Adds the recorded sample files that still exist and are not yet listed, then offers to open
// the sample folder.
void LoadSampleFiles(ReportList& list);

}  // namespace pellaro
