// The texts of --help: the program's and each command's.
#include "cli/help_text.h"

namespace pellaro::cli {

namespace {

#ifdef PELLARO_HAS_WINDOWS
// Chosen at compile time: a build with PELLARO_HAS_WINDOWS shows COMMAND as optional, because
// without one the windows start.
constexpr std::string_view kProgramUsage = R"(Usage: pellaro [--demo] [COMMAND [OPTIONS] [ARGUMENTS]]

Copies one list of files onto many removable USB drives. Without a command the
windows start; with one, the same engine runs without them.
)";
#else
// A build without windows requires a COMMAND, and RunArguments reports a missing one as wrong
// usage with status 2.
constexpr std::string_view kProgramUsage = R"(Usage: pellaro [--demo] COMMAND [OPTIONS] [ARGUMENTS]

Copies one list of files onto many removable USB drives. This build has no
windows: it runs the commands below.
)";
#endif

// Printed straight after kProgramUsage; its leading newline leaves a blank line after the usage
// paragraph. The statuses it lists are the ones RunArguments returns: kExitOk, kExitFailed and
// kExitUsage.
constexpr std::string_view kProgramHelp = R"(
Commands:
  drives   List the drives the destination list would show
  plan     Show which file goes where, one line per source and drive
  copy     Copy the sources onto every drive, several drives side by side
  eject    Prepare drives for removal

Options of every command:
  --demo       Use folder drives: each subfolder of a demo folder acts as a
               removable drive (PELLARO_FOLDER_DRIVES=FOLDER names the folder)
  -h, --help   Show this help, or a command's: pellaro copy --help
  --version    Show the version

Exit status: 0 when every drive got every entry, 1 when anything failed (each
failure is named on standard error), 2 for wrong usage.
)";

// Text for RunDrives: --all selects DriveScope::All and --json the JSON form of PrintDriveRows,
// and any operand is refused as wrong usage.
constexpr std::string_view kDrivesHelp = R"(Usage: pellaro drives [--all] [--json]

Lists the drives that the destination list would show: every ready removable
drive, ticked. Each line holds the drive's root, its label, its kind and whether
it is ticked. On a terminal the columns are aligned under a heading; otherwise
they are separated by tabs, without a heading.

Options:
  --all    Every ready drive, as with "I Don't See My Drive": fixed, optical
           and network drives are listed unticked
  --json   One JSON array of {"root", "label", "kind", "ticked"} objects
)";

// Text for RunPlan. Destinations refuses --to together with --all-removable, DestinationRoots
// refuses neither being given, and DepthOption accepts --depth from 0 up to one million.
constexpr std::string_view kPlanHelp =
    R"(Usage: pellaro plan [--depth N] (--to ROOT [--to ROOT ...] | --all-removable) SOURCE...

Shows the preview before copying: one line per source and drive, in the order
the copy takes them, "SOURCE will be copied to DESTINATION".

A SOURCE ending in a separator (photos/) is a folder copied whole; any other
SOURCE is a file.

Options:
  --to ROOT          A destination drive: its root folder. Repeat for more.
  --all-removable    Every ready removable drive (those "pellaro drives" ticks)
  --depth N          How many parent folders of each source to keep (default 0):
                     with 1, /data/text/1.txt goes to ROOT/text/1.txt
  --samples          Add the sample files that come with the program
)";

// Text for "pellaro copy". Its --batch range of 1 to 255 matches the limit in BatchOption, and
// RetryDestinations refuses --retry-failed together with --to or --all-removable as wrong usage.
constexpr std::string_view kCopyHelp =
    R"(Usage: pellaro copy [--depth N] [--batch N]
                   (--to ROOT [--to ROOT ...] | --all-removable | --retry-failed REPORT)
                   [--report FILE] [--verify | --no-verify]
                   [--skip-unchanged | --copy-all] SOURCE...

Copies every SOURCE onto every drive, as "Start Copying" does: sources in the
order given, drives in batches written side by side. An existing file on a
drive is replaced only by a complete new copy, so a failed copy leaves the old
file as it was. Progress shows one line per drive.

A SOURCE ending in a separator (photos/) is a folder copied whole; any other
SOURCE is a file.

Options:
  --to ROOT          A destination drive: its root folder. Repeat for more.
  --all-removable    Every ready removable drive (those "pellaro drives" ticks)
  --depth N          How many parent folders of each source to keep (default 0)
  --batch N          How many drives are written side by side (default 2)
  --retry-failed REPORT
                     Copy again onto just the drives that a report written
                     with --report marks failed; give the same SOURCEs and
                     options as that run. Nothing is copied when REPORT is not
                     such a report, names no failed drive, or one of them is
                     no longer there (its folder is gone, or another stick is
                     in its place).
  --report FILE      Write one CSV row per drive: root, label, entries, bytes,
                     failed entries, unchanged, seconds, result (Verified, ok,
                     failed or stopped). It may not be a source or lie on a drive.
  --verify           Once a drive is flushed, read every file back from the
                     drive itself and compare it with its source (the default)
  --no-verify        Skip that reading back
  --skip-unchanged   Leave a file that is already on the drive with its
                     source's size and modification time as it is, and count
                     it as unchanged (the default); with --verify it is still
                     read back and compared
  --copy-all         Copy every file again, even those already on the drive
  --samples          Add the sample files that come with the program

Exit status: 0 when every drive got every entry, 1 when any entry failed on any
drive (each failure is named on standard error with its cause), 2 for wrong
usage (nothing is copied).
)";

// Text for RunEject: with no ROOT it ejects what DrivesToEject picks from the removable drives.
// Each unknown ROOT or failed eject is named on standard error and makes the status 1.
constexpr std::string_view kEjectHelp = R"(Usage: pellaro eject [ROOT...]

Prepares drives for removal: unmounts them and powers them off, as "Eject All"
does. Without ROOT, every ready removable drive; with ROOTs, just those. Prints
"Drive NAME can safely be removed." for each drive that can be pulled; a drive
that could not be prepared is named on standard error with the reason, and the
exit status is then 1.
)";

}  // namespace

// The command name must match exactly, case included. An empty or unknown name, as with a plain
// "pellaro --help", gives the usage followed by the program help.
std::string HelpText(std::string_view command) {
  if (command == "drives") return std::string(kDrivesHelp);
  if (command == "plan") return std::string(kPlanHelp);
  if (command == "copy") return std::string(kCopyHelp);
  if (command == "eject") return std::string(kEjectHelp);
  return std::string(kProgramUsage) + std::string(kProgramHelp);
}

// PELLARO_VERSION is a macro that must expand to text a std::string can be added to; it is placed
// after "pellaro ".
std::string VersionText() { return std::string("pellaro ") + PELLARO_VERSION; }

}  // namespace pellaro::cli
