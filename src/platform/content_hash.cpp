// The hash that proves a copy: XXH3 128-bit over a stream of bytes.
#include "platform/content_hash.h"

#define XXH_STATIC_LINKING_ONLY  // the state's layout, so it lives inside ContentHasher
#ifdef _WIN32
// The cross build has the header only: the hash is compiled in.
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace pellaro {

struct ContentHasher::State {
  XXH3_state_t xxh;
};

ContentHasher::ContentHasher() : state_(new State) { XXH3_128bits_reset(&state_->xxh); }
ContentHasher::~ContentHasher() = default;

void ContentHasher::Update(const void* data, std::size_t size) { XXH3_128bits_update(&state_->xxh, data, size); }

ContentHash ContentHasher::Final() const {
  const XXH128_hash_t h = XXH3_128bits_digest(&state_->xxh);
  return ContentHash{h.low64, h.high64};
}

}  // namespace pellaro
