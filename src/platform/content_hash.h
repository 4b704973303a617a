// The hash that proves a copy: XXH3 128-bit over a stream of bytes.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/file_copy.h"

namespace pellaro {

class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  void Update(const void* data, std::size_t size);
  ContentHash Final() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pellaro
