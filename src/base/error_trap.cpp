// The application error box text and the trapped-procedure reporter.
#include "base/error_trap.h"

#include <iostream>
#include <mutex>

namespace pellaro {

namespace {
// A function-local static made on first use. Until SetErrorSink gives it a target, it tests false
// and reports go to standard error.
ErrorSink& Sink() {
  static ErrorSink sink;
  return sink;
}
}  // namespace

// For example, ("Form6", "Load", "P") gives "in P.Form6.Load ". The trailing space lets "at line"
// follow directly.
std::string LocationTag(std::string_view object, std::string_view procedure, std::string_view projectTag) {
  std::string tag = "in ";
  tag += projectTag;
  tag += '.';
  tag += object;
  tag += '.';
  tag += procedure;
  tag += ' ';
  return tag;
}

std::string ApplicationErrorMessage(std::string_view description, std::string_view locationTag, int step) {
  std::string text(description);
  text += "\r\n";
  text += locationTag;
  text += "at line ";
  text += std::to_string(step);
  text += "\r\r";
  text += "Please email screenshot of this message to ";
  text += kSupportEmail;
  return text;
}

// Replaces any earlier sink. Passing an empty one sends reports back to standard error.
void SetErrorSink(ErrorSink sink) { Sink() = std::move(sink); }

void ReportApplicationError(const std::string& description, const std::string& object,
                            const std::string& procedure, int step, std::string_view projectTag) {
  const std::string tag = LocationTag(object, procedure, projectTag);
  if (Sink()) {
    Sink()(description, tag, step);
  } else {
    std::cerr << ApplicationErrorMessage(description, tag, step) << '\n';
  }
}

void Trap::Report(const std::string& description, int step) {
  // The failure is counted before the report, so the count is already raised when the sink runs.
  ++failures_;
  ReportApplicationError(description, object_, procedure_, step, projectTag_);
}

}  // namespace pellaro
