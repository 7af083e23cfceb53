/*
 * Cuts a text into views at the separators in one pass over its grapheme clusters, tracking byte
 * offsets so that no text is copied. The caller must keep the storage behind the text alive as
 * long as the segments.
 */
#include "KoravoCore/settings/split_aliases.h"

#include "KoravoCore/text/utf8.h"

namespace koravo {

std::vector<std::string_view> splitAliases(std::string_view text, std::size_t maxSplits, bool omittingEmpty) {
  std::vector<std::string_view> segments;
  std::size_t segmentStart = 0;
  std::size_t offset = 0;
  std::size_t splits = 0;
  auto append = [&](std::size_t end) {
    if (end == segmentStart && omittingEmpty) return false;
    segments.push_back(text.substr(segmentStart, end - segmentStart));
    return true;
  };
  if (text::isValidUtf8(text)) {
    for (const auto& character : text::graphemes(text)) {
      const std::size_t next = offset + character.size();
      if (splits < maxSplits && (character == "、" || character == "," || character == "，")) {
        // A dropped empty segment uses up no split: ",a,b" with maxSplits 1 and omittingEmpty
        // gives "a" and "b". With "a,,b" the split is spent after "a", so the rest stays ",b".
        if (append(offset)) ++splits;
        segmentStart = next;
      }
      offset = next;
    }
  }
  // Invalid UTF-8 has no characters to split at: the whole text is one segment.
  append(text.size());
  return segments;
}

}  // namespace koravo
