// The single-slot run log as data, and its two exports: the text file and the sheet table.
#include "engine/single_slot/run_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/path_text.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

std::string WithoutEquals(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '='), text.end());
  return text;
}

#ifndef _WIN32
std::string ErrnoText(int error) { return std::strerror(error); }
#endif

}  // namespace

std::string LogText(const std::vector<LogCells>& rows) {
  std::string out;
  for (const LogCells& row : rows) {
    out += row.empty() ? std::string() : row[0];
    out += ' ';
    out += row.size() > 1 ? row[1] : std::string();
    out += "\r\n";
  }
  return out;
}

std::vector<std::vector<std::string>> LogSheet(const std::vector<std::string>& captions,
                                               const std::vector<LogCells>& rows) {
  std::vector<std::vector<std::string>> sheet;
  if (rows.empty()) return sheet;
  auto cell = [](const LogCells& row, size_t k) -> const std::string& {
    static const std::string empty;
    return k < row.size() ? row[k] : empty;
  };
  std::vector<std::string> header;
  for (size_t k = 0; k < captions.size(); ++k) {
    if (!cell(rows.front(), k).empty()) header.push_back(captions[k]);
  }
  sheet.push_back(std::move(header));
  for (const LogCells& row : rows) {
    std::vector<std::string> out;
    for (size_t k = 0; k < captions.size(); ++k) {
      const std::string& text = cell(row, k);
      if (text.empty()) continue;  // the next cell moves left into its place
      out.push_back(k == 0 ? text : WithoutEquals(text));
    }
    sheet.push_back(std::move(out));
  }
  return sheet;
}

#ifdef _WIN32

std::string WriteFileReplacing(const std::string& path, const std::string& contents) {
  const fs::path target = PathOf(path);
  fs::path temp = target;
  temp += u8".pellaro-part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return "Cannot create a file next to " + path;
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return "Cannot write " + path + ": the disk may be full";
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return "Cannot replace " + path + ": " + ec.message();
  }
  return {};
}

#else

std::string WriteFileReplacing(const std::string& path, const std::string& contents) {
  const fs::path target = PathOf(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return "Cannot create a file in " + folder.string() + ": " + ErrnoText(errno);

  // A replaced file keeps its permissions; a new one gets the usual ones, not mkstemp's 0600.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
  }

  int error = 0;
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0 && error == 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(pattern.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(pattern.c_str());
    return "Cannot replace " + path + ": " + ErrnoText(renameError);
  }
  if (error != 0) {
    ::unlink(pattern.c_str());
    return "Cannot write " + path + ": " + ErrnoText(error);
  }
  // The new name is on the device once its folder is flushed too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    (void)fsync(dir);
    ::close(dir);
  }
  return {};
}

#endif

}  // namespace pellaro
