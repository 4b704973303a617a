// The trapped procedure: numbered statements whose failures are reported and then passed over.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pellaro {

// A failure with the description the user sees in the error box ("File not found", ...).
class AppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kProjectTag = "Kestrium2021/08/31";
inline constexpr std::string_view kFolderScanProjectTag = "WendrelTitle2021/08/31";
inline constexpr std::string_view kSupportEmail = "support@tarvello.example";

// "in Kestrium2021/08/31.Form6.Form_Load " — note the trailing blank.
std::string LocationTag(std::string_view object, std::string_view procedure,
                        std::string_view projectTag = kProjectTag);

// The full text of the application error box for a failure at `step`.
std::string ApplicationErrorMessage(std::string_view description, std::string_view locationTag,
                                    int step);

// Where trapped procedures send their failures; the windows show the error box, the
// command line prints to standard error. Set once at start-up.
using ErrorSink = std::function<void(const std::string& description, const std::string& locationTag,
                                     int step)>;
void SetErrorSink(ErrorSink sink);
void ReportApplicationError(const std::string& description, const std::string& object,
                            const std::string& procedure, int step,
                            std::string_view projectTag = kProjectTag);

// One trapped procedure. Each statement carries its own number (100, 102, 104, ...); a failure
// (any exception) inside a statement is reported with that number and the procedure goes on
// with the next statement. A callee without a trap just throws: the failure is then reported
// under this procedure's tag and the calling statement's number.
//
//   Trap trap("Form6", "Form_Load");
//   trap.Do(100, [&] { UseSystemColours(this); });
//   if (trap.Test(104, [&] { return FileExists(cursor); })) {    // block: a failed test runs it
//     trap.Do(106, [&] { LoadCursor(cursor); });
//   }                                                             // 108
//   trap.When(110, [&] { return x > 0; }, [&] { y = 1; });        // one line: a failure skips it
class Trap {
 public:
  Trap(std::string object, std::string procedure, std::string_view projectTag = kProjectTag)
      : object_(std::move(object)), procedure_(std::move(procedure)), projectTag_(projectTag) {}

  // One statement. Returns false when it failed (after the report).
  template <class F>
  bool Do(int step, F&& statement) {
    try {
      std::forward<F>(statement)();
      return true;
    } catch (const std::exception& e) {
      Report(e.what(), step);
    } catch (...) {
      Report("Unknown error", step);
    }
    return false;
  }

  // The test of a conditional block on a statement of its own. A failed test counts as true:
  // execution resumes with the first statement that the test guards.
  template <class F>
  bool Test(int step, F&& condition) {
    try {
      return static_cast<bool>(std::forward<F>(condition)());
    } catch (const std::exception& e) {
      Report(e.what(), step);
    } catch (...) {
      Report("Unknown error", step);
    }
    return true;
  }

  // A one-line conditional: condition and action are one statement; a failure in either skips
  // the rest of it.
  template <class C, class A>
  void When(int step, C&& condition, A&& action) {
    Do(step, [&] {
      if (std::forward<C>(condition)()) std::forward<A>(action)();
    });
  }

  // A value computed by one statement; on failure the fallback is kept.
  template <class T, class F>
  T Value(int step, T fallback, F&& expression) {
    T result = std::move(fallback);
    Do(step, [&] { result = std::forward<F>(expression)(); });
    return result;
  }

  int failures() const { return failures_; }

 private:
  void Report(const std::string& description, int step);

  std::string object_;
  std::string procedure_;
  std::string projectTag_;
  int failures_ = 0;
};

}  // namespace pellaro
