// The sources and drive roots named on the command line, checked and made absolute.
#include "cli/operands.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/path_text.h"
#include "base/utilities.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace fs = std::filesystem;

namespace pellaro::cli {

namespace {

// Upper bounds passed to ParseWholeNumber. Together with the lower bounds in DepthOption (0) and
// BatchOption (1), they set the accepted ranges.
constexpr long kMaxDepth = 1000000;
constexpr long kMaxBatch = 255;


// Accepts the platform separator kSep and also '/', so "photos/" counts as a folder operand on
// every platform. An empty string never does.
bool EndsInSeparator(const std::string& text) {
  return !text.empty() && (text.back() == kSep || text.back() == '/');
}

// Absolute and without "." and ".." steps, in the platform's separators.
std::string Absolute(const std::string& operand) {
  std::error_code ec;
  const fs::path p = PathOf(CommandLinePath(operand));
  fs::path full = fs::absolute(p, ec);
  // If absolute() fails, the path is kept as given and still normalised, rather than failing the
  // command.
  if (ec) full = p;
  // lexically_normal removes "." steps and resolves ".." by text alone, without following links,
  // so /data/a/../b becomes /data/b.
  return TextOf(full.lexically_normal());
}

std::string WithSeparator(std::string path) {
  if (!EndsInSeparator(path)) path += kSep;
  return path;
}

}  // namespace

// Returns an absolute path that ends in a separator exactly when it is a folder. The operand's own
// trailing separator is what asks for a whole folder.
std::string SourceRow(const std::string& operand, const std::string& where) {
  if (operand.empty()) throw UsageError(where + ": an empty SOURCE was given");
  const std::string path = Absolute(operand);
  std::error_code ec;
  const fs::file_status status = fs::status(PathOf(path), ec);
  // A failed status call gives a status that exists() rejects, so a path that cannot be read is
  // reported as missing.
  if (!fs::exists(status)) throw UsageError(where + ": no such file or folder: " + operand);
  const bool folder = fs::is_directory(status);
  // Also checks the normalised path, because normalising "photos/." leaves "photos/", which still
  // counts as written with a separator.
  if (folder && !EndsInSeparator(operand) && !EndsInSeparator(path)) {
    throw UsageError(where + ": " + operand + " is a folder; write it as " + operand + kSep +
                     " to copy it whole");
  }
  // A file written with a trailing separator is refused rather than quietly taken as a file.
  if (!folder && EndsInSeparator(operand)) throw UsageError(where + ": not a folder: " + operand);
  return folder ? WithSeparator(path) : path;
}

std::string DestinationRoot(const std::string& operand, const std::string& where) {
  const std::string path = Absolute(operand);
  std::error_code ec;
  // An empty --to is refused outright, whatever Absolute made of it.
  if (operand.empty() || !fs::is_directory(PathOf(path), ec)) {
    throw UsageError(where + ": --to " + operand + " is not a folder");
  }
  return WithSeparator(path);
}

// The form used whenever roots from different places are compared: absolute, normalised and ending
// in one separator.
std::string NormalizedRoot(const std::string& root) { return WithSeparator(Absolute(root)); }

std::vector<std::string> SampleFiles() {
  // Samples come from a "Samples" subfolder of the program's folder. Only regular files directly
  // inside it are taken, and they are sorted by path so their order is fixed.
  const std::string folder = ProgramFolderPath();
  const fs::path samples = PathOf(folder) / "Samples";
  std::vector<std::string> files;
  std::error_code ec;
  // Any iteration error ends the loop quietly, and the files gathered so far are kept.
  for (fs::directory_iterator it(samples, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      files.push_back(TextOf(it->path()));
    }
  }
  // No sample files, or a folder that cannot be read, is a run failure with status 1, not wrong
  // usage.
  if (files.empty()) throw std::runtime_error("no sample files next to the program in " + TextOf(samples));
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> SourceRows(const ParsedCommand& parsed, const std::string& where) {
  std::vector<std::string> rows;
  // Operands come first in the order given, then the samples; duplicates are not removed.
  for (const std::string& operand : parsed.operands) rows.push_back(SourceRow(operand, where));
  if (parsed.Has("--samples")) {
    for (std::string& f : SampleFiles()) rows.push_back(std::move(f));
  }
  // Thrown only when neither the operands nor --samples gave any source.
  if (rows.empty()) throw UsageError(where + ": no SOURCE given (see " + where + " --help)");
  return rows;
}

std::vector<std::string> DestinationRoots(const ParsedCommand& parsed, const std::string& where) {
  std::vector<std::string> roots;
  for (const std::string& operand : parsed.Values("--to")) {
    std::string root = DestinationRoot(operand, where);
    // Duplicates are compared after normalisation, so "/media/a" and "/media/a/" both become
    // "/media/a/" and are kept once, at their first position.
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
  }
  if (roots.empty()) throw UsageError(where + ": no drive given: name one with --to ROOT (see " + where + " --help)");
  return roots;
}

int DepthOption(const ParsedCommand& parsed, const std::string& where) {
  const auto text = parsed.Value("--depth");
  if (!text) return 0;
  const auto depth = ParseWholeNumber(*text, 0, kMaxDepth);
  // A value that ParseWholeNumber rejects for the range 0 to kMaxDepth is a usage error that
  // quotes the text as it was given.
  if (!depth) throw UsageError(where + ": --depth must be a whole number of 0 or more, not \"" + *text + "\"");
  return static_cast<int>(*depth);
}

int BatchOption(const ParsedCommand& parsed, const std::string& where, int fallback) {
  const auto text = parsed.Value("--batch");
  // With no --batch the caller's own default is returned unchecked; only given text goes through
  // the 1 to kMaxBatch check.
  if (!text) return fallback;
  const auto batch = ParseWholeNumber(*text, 1, kMaxBatch);
  if (!batch) throw UsageError(where + ": --batch must be a whole number from 1 to 255, not \"" + *text + "\"");
  return static_cast<int>(*batch);
}

}  // namespace pellaro::cli
