#include "KoravoCore/agent/run_state_label.h"

#include "KoravoCore/i18n/strings.h"

namespace koravo {

std::string runStateLabel(std::string_view state) {
  if (state == "success") return localized("成功");
  if (state == "failure" || state == "timed_out" || state == "startup_failure") return localized("失敗");
  if (state == "in_progress") return localized("実行中");
  if (state == "queued" || state == "waiting" || state == "pending") return localized("待ち");
  if (state == "cancelled") {
    // A key of its own, with the Japanese text as what is shown when the table has no entry.
    static constexpr std::string_view kKey = "run.state.cancelled";
    const std::string shown = localized(kKey);
    return shown == kKey ? std::string("取り消し") : shown;
  }
  if (state == "skipped") return localized("飛ばした");
  return std::string(state);
}

}  // namespace koravo
