// The sources and drive roots named on the command line, checked and made absolute.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace pellaro::cli {

// A source as a source-list row: absolute, and ending in a separator when it is a folder row.
// Throws UsageError (`where` is "pellaro copy") for a source that does not exist, and for a
// folder named without its trailing separator, which would otherwise be copied as a file.
std::string SourceRow(const std::string& operand, const std::string& where);

// A destination root: absolute, ending in a separator. Throws UsageError unless it is a folder.
std::string DestinationRoot(const std::string& operand, const std::string& where);

// A root as DestinationRoot makes it, without looking at the disk: for comparing roots.
std::string NormalizedRoot(const std::string& root);

// The files of the Samples folder next to the program, sorted by name. Throws std::runtime_error
// when there are none.
std::vector<std::string> SampleFiles();

// The source rows of plan and copy: the operands, then the sample files with --samples. Throws
// UsageError when there is none.
std::vector<std::string> SourceRows(const ParsedCommand& parsed, const std::string& where);

// The roots of --to in order, each once. Throws UsageError when there is none.
std::vector<std::string> DestinationRoots(const ParsedCommand& parsed, const std::string& where);

// The value of --depth (default 0) or --batch (default given), checked.
int DepthOption(const ParsedCommand& parsed, const std::string& where);
int BatchOption(const ParsedCommand& parsed, const std::string& where, int fallback);

}  // namespace pellaro::cli
