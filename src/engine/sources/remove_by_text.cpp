// Remove Filenames Containing X / Not Contain.X.
#include "engine/sources/remove_by_text.h"

#include <algorithm>
#include <functional>

#include "engine/sources/name_text.h"

namespace pellaro {

std::vector<int> MarkRows(const std::vector<std::string>& rows, std::string_view text, RemoveWhen when) {
  // Both the text and each row go through the same LowerCase, so case is ignored exactly for the
  // letters LowerCodePoint knows. The searcher refers into needle, which must outlive it.
  const std::string needle = LowerCase(text);
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  const bool wanted = when == RemoveWhen::Containing;
  std::vector<int> marked;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string lowered = LowerCase(rows[i]);
    const bool contains = std::search(lowered.begin(), lowered.end(), searcher) != lowered.end();
    // With NotContaining, wanted is false, so the rows without the text are marked. Positions come
    // out ascending because i only grows.
    if (contains == wanted) marked.push_back(static_cast<int>(i));
  }
  return marked;
}

}  // namespace pellaro
