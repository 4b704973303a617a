// How a copy run's progress is shown: one line per drive updated in place on a terminal, plain
// lines when the output is a file or a pipe.
#include "cli/progress_view.h"

#include <algorithm>
#include <charconv>

namespace pellaro::cli {

namespace {

// The widest the label column gets; DriveLine cuts longer labels to this many characters, so one
// long label cannot push every line's figures to the right.
constexpr size_t kLabelColumnMax = 16;

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "é" (two bytes) counts as 1. The column widths below treat each character as one
// column.
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Pads by characters, not bytes. A text that already has `columns` characters or more comes back
// unchanged, so a column stays aligned only if the caller cut its text first.
std::string PadRight(const std::string& text, size_t columns) {
  const size_t n = CharacterCount(text);
  return n >= columns ? text : text + std::string(columns - n, ' ');
}

// Names a drive in plain lines, "root (label)", or just the root when there is no label.
std::string Name(const DriveStatus& d) { return d.label.empty() ? d.root : d.root + " (" + d.label + ")"; }

// The average over the drive's whole time. A drive with no time yet gets 0 rather than a division
// by zero.
double FinishedSpeed(const DriveStatus& d) { return d.seconds > 0 ? static_cast<double>(d.bytesDone) / d.seconds : 0; }

// Independent of the locale, which the toolkit may have set from the environment.
std::string Fixed(double value, int decimals) {
  char buffer[48];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  return std::string(buffer, end);
}

// For example, 12.34 seconds becomes "12.3 s".
std::string Seconds(double s) { return Fixed(s, 1) + " s"; }

// ", about 2 min left" while a drive is written at a known speed.
std::string TimeLeft(const DriveStatus& d, double speed) {
  // An empty text from FormatTimeLeft means no estimate, and then no comma is added either.
  const std::string left = FormatTimeLeft(SecondsLeft(d.bytesDone, d.bytesTotal, speed));
  return left.empty() ? left : ", " + left;
}

std::string FailureText(const DriveStatus& d) {
  std::string text = "FAILED: " + d.firstFailure;
  // With three failures this reads "FAILED: <first cause> (and 2 more)".
  if (d.failures > 1) text += " (and " + std::to_string(d.failures - 1) + " more)";
  return text;
}

}  // namespace

// The end of a text in `columns` characters, "…" first when something was cut: the end of a
// mount point names the drive.
std::string KeepEnd(const std::string& text, size_t columns) {
  // Below 2 columns there is no room for the ellipsis plus one character, so the text comes back
  // whole.
  if (CharacterCount(text) <= columns || columns < 2) return text;
  size_t keep = columns - 1;  // characters after the ellipsis
  size_t i = text.size();
  // Walks back from the end and counts a character at each lead byte, so `i` stops at the start of
  // a character. With `columns` 8, the end of a long mount point ending in "USBSTICK" becomes
  // "…SBSTICK".
  while (i > 0 && keep > 0) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) --keep;
  }
  // The ellipsis is three bytes but one character, so the result is exactly `columns` characters.
  return "\u2026" + text.substr(i);
}

std::string FitColumns(const std::string& text, size_t columns) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Continuation bytes are skipped above, so the cut always falls just before a lead byte.
    // Reaching `count == columns` there means this character would be one too many.
    if (count == columns) return text.substr(0, i);
    ++count;
  }
  return text;
}

// ", 12 unchanged" after a finished drive's figures; nothing when every file was copied.
static std::string UnchangedText(const DriveStatus& d) {
  return d.unchanged == 0 ? std::string() : ", " + std::to_string(d.unchanged) + " unchanged";
}

std::string DriveLine(const DriveStatus& d, double speed, size_t rootWidth, size_t labelWidth) {
  std::string percent = std::to_string(Percent(d.bytesDone, d.bytesTotal)) + "%";
  // Right-aligns the percentage in four characters: "7%" becomes "  7%", and "100%" stays as it
  // is.
  percent = std::string(percent.size() < 4 ? 4 - percent.size() : 0, ' ') + percent;
  std::string line = PadRight(d.root, rootWidth) + "  " + PadRight(FitColumns(d.label, labelWidth), labelWidth) + "  " +
                     percent + "  ";
  const std::string bytes = FormatBytes(d.bytesDone) + " / " + FormatBytes(d.bytesTotal);
  switch (d.phase) {
    case DrivePhase::Waiting:
      // The byte figures are padded to 19 characters so that every drive's status text starts in
      // the same column.
      line += PadRight(bytes, 19) + "  waiting";
      break;
    case DrivePhase::Copying:
      line += PadRight(bytes, 19) + (speed > 0 ? "  " + FormatSpeed(speed) + TimeLeft(d, speed) : std::string());
      break;
    case DrivePhase::Flushing:
      line += PadRight(bytes, 19) + "  flushing to the drive";
      break;
    case DrivePhase::Verifying:
      line += PadRight(bytes, 19) + "  Verifying";
      break;
    case DrivePhase::Done:
      // A finished drive shows only the bytes it copied, and its average speed over the whole time
      // instead of the meter's recent speed.
      line += PadRight(FormatBytes(d.bytesDone), 19) + "  done, " + Seconds(d.seconds) + ", " + FormatSpeed(FinishedSpeed(d)) + UnchangedText(d);
      break;
    case DrivePhase::Verified:
      line += PadRight(FormatBytes(d.bytesDone), 19) + "  Verified, " + Seconds(d.seconds) + ", " + FormatSpeed(FinishedSpeed(d)) + UnchangedText(d);
      break;
    case DrivePhase::Failed:
      line += PadRight(bytes, 19) + "  " + FailureText(d);
      break;
    case DrivePhase::Stopped:
      line += PadRight(bytes, 19) + "  stopped";
      break;
  }
  return line;
}

std::string TerminalProgress::Redraw(const std::vector<DriveStatus>& drives, double now) {
  speeds_.resize(drives.size());
  size_t rootWidth = 0;
  size_t labelWidth = 0;
  // Widths come from all drives together, so every line's columns line up; a label counts no wider
  // than kLabelColumnMax.
  for (const DriveStatus& d : drives) {
    rootWidth = std::max(rootWidth, CharacterCount(d.root));
    labelWidth = std::max(labelWidth, std::min(kLabelColumnMax, CharacterCount(d.label)));
  }
  std::string out;
  // Moves the cursor up to the first line drawn last time, so this call's lines overwrite the old
  // ones. The first call has nothing to move over.
  if (drawn_ > 0) out += "\x1b[" + std::to_string(drawn_) + "A";
  // Uses one column less than the reported width. A width of 1 or less falls back to 79.
  const size_t columns = width_ > 1 ? static_cast<size_t>(width_ - 1) : 79;
  // Long mount points give way first, so that the figures stay on the line.
  const size_t figures = labelWidth + 2 + 4 + 2 + 19 + 2 + 26;
  // For example, a width of 80 gives 79 columns; with a 10-character label column, the figures
  // take 63, leaving 14 for the root. The root column never gets fewer than 12.
  const size_t rootRoom = std::max<size_t>(12, columns > figures + 2 ? columns - figures - 2 : 0);
  rootWidth = std::min(rootWidth, rootRoom);
  for (size_t i = 0; i < drives.size(); ++i) {
    // The meters are kept by position, so drives must come in the same order on every call for
    // each meter to follow one drive.
    speeds_[i].Add(now, drives[i].bytesDone);
    DriveStatus shown = drives[i];
    shown.root = KeepEnd(shown.root, rootWidth);
    // Erase first: a shorter line must not leave the end of the longer one behind.
    out += "\r\x1b[2K" + FitColumns(DriveLine(shown, speeds_[i].BytesPerSecond(), rootWidth, labelWidth), columns) +
           "\n";
  }
  // Keeps the largest number of lines ever drawn, which the next call moves up over.
  drawn_ = std::max(drawn_, drives.size());
  return out;
}

std::string PlainProgress::Update(const std::vector<DriveStatus>& drives, double now) {
  // Each drive's last reported phase and tenth are kept by position between calls.
  seen_.resize(drives.size());
  speeds_.resize(drives.size());
  std::string out;
  for (size_t i = 0; i < drives.size(); ++i) {
    const DriveStatus& d = drives[i];
    Seen& seen = seen_[i];
    speeds_[i].Add(now, d.bytesDone);
    // Flushing counts as copying here, so the flush adds no line of its own and the tenth lines
    // carry on.
    const DrivePhase phase = d.phase == DrivePhase::Flushing ? DrivePhase::Copying : d.phase;
    if (phase == DrivePhase::Verifying && seen.phase != DrivePhase::Verifying) out += Name(d) + ": Verifying\n";
    // An unchanged phase prints nothing again. Copying is let through because each call may have
    // reached a new tenth.
    if (phase == seen.phase && phase != DrivePhase::Copying) continue;
    if (phase == DrivePhase::Copying && seen.phase == DrivePhase::Waiting) {
      out += Name(d) + ": copying " + FormatBytes(d.bytesTotal) + "\n";
    }
    if (phase == DrivePhase::Copying) {
      // Integer tenths: 2.5 GB of 10 GB gives 2, printed as "20%". A drive with no bytes to copy
      // stays at 0.
      const int tenths = d.bytesTotal == 0 ? 0 : static_cast<int>(d.bytesDone * 10 / d.bytesTotal);
      // Prints only on reaching a higher tenth; a jump from 2 to 5 prints the one line "50%". Ten
      // tenths is never printed, because the drive's end line says it.
      if (tenths > seen.tenths && tenths < 10) {
        const double speed = speeds_[i].BytesPerSecond();
        out += Name(d) + ": " + std::to_string(tenths * 10) + "%, " + FormatBytes(d.bytesDone) + " of " +
               FormatBytes(d.bytesTotal) + (speed > 0 ? ", " + FormatSpeed(speed) + TimeLeft(d, speed) : std::string()) +
               "\n";
        seen.tenths = tenths;
      }
    }
    if (d.phase == DrivePhase::Done) {
      out += Name(d) + ": done, " + FormatBytes(d.bytesDone) + " in " + Seconds(d.seconds) + " (" +
             FormatSpeed(FinishedSpeed(d)) + ")" + UnchangedText(d) + "\n";
    } else if (d.phase == DrivePhase::Verified) {
      out += Name(d) + ": Verified, " + FormatBytes(d.bytesDone) + " in " + Seconds(d.seconds) + " (" +
             FormatSpeed(FinishedSpeed(d)) + ")" + UnchangedText(d) + "\n";
    } else if (d.phase == DrivePhase::Failed) {
      out += Name(d) + ": " + FailureText(d) + "\n";
    } else if (d.phase == DrivePhase::Stopped) {
      out += Name(d) + ": stopped after " + FormatBytes(d.bytesDone) + " of " + FormatBytes(d.bytesTotal) + "\n";
    }
    seen.phase = phase;
  }
  return out;
}

}  // namespace pellaro::cli
