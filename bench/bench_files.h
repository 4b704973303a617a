// Workload helpers of the copy benchmarks: file sets, timing, folder sizes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pellaro::bench {

struct FileSet {
  int bigFiles = 4;
  std::uint64_t bigBytes = 16ull << 20;
  int smallFiles = 2000;
  std::uint64_t smallBytes = 4096;
};

// Writes the set under `folder`: big/bNN.bin and small/NN/sNNNNN.txt (100 files a folder).
// Returns the paths of every file written.
std::vector<std::string> MakeFileSet(const std::string& folder, const FileSet& set);

struct Tally {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};
Tally Count(const std::string& folder);

// The value after the option at argv[i], moving i onto it; ends the program with a message when
// the option is the last argument.
std::string NextArgument(int argc, char** argv, int& i);

// Runs a program and waits; returns its exit status (-1 when it could not start).
int RunProgram(const std::vector<std::string>& args);

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// "123.4 MB/s" style figures.
std::string Rate(std::uint64_t bytes, double seconds);

}  // namespace pellaro::bench
