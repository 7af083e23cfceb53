// The history file decoder: any bytes decode or are refused without harm, and a list that decodes
// is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KoravoCore/history/history_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = koravo::decodeHistoryEntries(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!entries) return 0;
  const auto again = koravo::decodeHistoryEntries(koravo::encodeHistoryEntries(*entries));
  if (!again || *again != *entries) __builtin_trap();
  return 0;
}
