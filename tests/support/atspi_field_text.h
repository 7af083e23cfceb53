// What a user sees in a text field of another process, read over the AT-SPI bus by the field's
// accessible name, whether or not its window is in front; and its controls, pressed as a screen reader
// does. Read on the application's accessibility thread, like every libatspi call of this process; link
// PkgConfig::ATSPI.
#pragma once

#include "platform/linux/atspi/atspi_thread.h"

#include <atspi/atspi.h>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace koravo::test {

namespace atspi_detail {

struct Unref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

inline void drop(GError*& error) {
  if (error != nullptr) g_error_free(error);
  error = nullptr;
}

inline std::optional<std::string> textOf(AtspiAccessible* element) {
  std::unique_ptr<AtspiText, Unref> text(atspi_accessible_get_text_iface(element));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  const gint count = atspi_text_get_character_count(text.get(), &error);
  std::optional<std::string> out;
  if (error == nullptr) {
    gchar* chars = atspi_text_get_text(text.get(), 0, count, &error);
    if (error == nullptr && chars != nullptr) out = std::string(chars);
    g_free(chars);
  }
  drop(error);
  return out;
}

inline bool named(AtspiAccessible* element, const std::string& name) {
  GError* error = nullptr;
  gchar* own = atspi_accessible_get_name(element, &error);
  const bool same = error == nullptr && own != nullptr && name == own;
  g_free(own);
  drop(error);
  return same;
}

// What `use` gives for the first element of `pid` named `name` that it gives anything for; none when no
// such element answers.
template <typename Use>
auto searchNamed(pid_t pid, const std::string& name, Use use) -> decltype(use(nullptr)) {
  if (!AtspiThread::shared().busReady()) return std::nullopt;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
  atspi_detail::drop(error);
  for (gint i = 0; i < apps; ++i) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    atspi_detail::drop(error);
    if (!app) continue;
    const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
    const bool ours = error == nullptr && static_cast<pid_t>(appPid) == pid;
    atspi_detail::drop(error);
    if (!ours) continue;
    std::vector<Accessible> stack;
    stack.push_back(std::move(app));
    for (int visited = 0; !stack.empty() && visited < 5000; ++visited) {
      Accessible node = std::move(stack.back());
      stack.pop_back();
      if (atspi_detail::named(node.get(), name)) {
        if (auto found = use(node.get())) return found;
      }
      const gint n = atspi_accessible_get_child_count(node.get(), &error);
      atspi_detail::drop(error);
      for (gint c = n - 1; c >= 0; --c) {
        Accessible child(atspi_accessible_get_child_at_index(node.get(), c, &error));
        atspi_detail::drop(error);
        if (child) stack.push_back(std::move(child));
      }
    }
  }
  return std::nullopt;
}

// Whether the element took its toggle (or else its press) action, as a screen reader gives it; none when it
// has neither.
inline std::optional<bool> pressed(AtspiAccessible* element) {
  std::unique_ptr<AtspiAction, Unref> action(atspi_accessible_get_action_iface(element));
  if (!action) return std::nullopt;
  GError* error = nullptr;
  const gint count = atspi_action_get_n_actions(action.get(), &error);
  drop(error);
  for (const char* wanted : {"Toggle", "Press"}) {
    for (gint i = 0; i < count; ++i) {
      gchar* actionName = atspi_action_get_action_name(action.get(), i, &error);
      const bool fits = error == nullptr && actionName != nullptr && std::string(actionName) == wanted;
      g_free(actionName);
      drop(error);
      if (!fits) continue;
      const bool done = atspi_action_do_action(action.get(), i, &error) && error == nullptr;
      drop(error);
      return done;
    }
  }
  return std::nullopt;
}

inline std::optional<bool> checked(AtspiAccessible* element) {
  std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(element));
  if (!states) return std::nullopt;
  return static_cast<bool>(atspi_state_set_contains(states.get(), ATSPI_STATE_CHECKED));
}

}  // namespace atspi_detail

// None when the process is not on the bus or has no text element of that name.
inline std::optional<std::string> atspiFieldText(pid_t pid, const std::string& name) {
  return AtspiThread::shared()
      .call([pid, name] { return atspi_detail::searchNamed(pid, name, atspi_detail::textOf); }, std::chrono::seconds(10))
      .value_or(std::nullopt);
}

// Presses (or toggles) the control of that name, as a screen reader does; false when none took it.
inline bool atspiPress(pid_t pid, const std::string& name) {
  return AtspiThread::shared()
      .call([pid, name] { return atspi_detail::searchNamed(pid, name, atspi_detail::pressed); }, std::chrono::seconds(10))
      .value_or(std::nullopt)
      .value_or(false);
}

// Whether the check box of that name is ticked; none when the process shows none.
inline std::optional<bool> atspiChecked(pid_t pid, const std::string& name) {
  return AtspiThread::shared()
      .call([pid, name] { return atspi_detail::searchNamed(pid, name, atspi_detail::checked); }, std::chrono::seconds(10))
      .value_or(std::nullopt);
}

}  // namespace koravo::test
