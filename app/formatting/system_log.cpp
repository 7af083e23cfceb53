/*
 * Hands out log functions that write each message to the Qt logging category built from their
 * first argument, at critical or information level. Both share one process-wide table of
 * categories, filled on first use.
 */
#include "app/formatting/system_log.h"

#include <QLoggingCategory>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace koravo {
namespace {

const QLoggingCategory& categoryNamed(std::string_view category) {
  static std::mutex mutex;
  // The category keeps a pointer to its name, so the names live in the map's nodes.
  static std::map<std::string, std::unique_ptr<QLoggingCategory>, std::less<>> categories;
  // Held over both lookup and insertion, so two threads logging a new category at once create it
  // only once.
  std::lock_guard guard(mutex);
  const std::string name = "com.brenwick.koravovoice." + std::string(category);
  auto it = categories.find(name);
  if (it == categories.end()) {
    it = categories.emplace(name, nullptr).first;
    it->second = std::make_unique<QLoggingCategory>(it->first.c_str());
  }
  return *it->second;
}

}  // namespace

SystemLogSink systemErrorLog() {
  return [](std::string_view category, std::string_view message) {
    // The length is passed because a string_view need not end in a zero byte.
    qCCritical(categoryNamed(category), "%.*s", static_cast<int>(message.size()), message.data());
  };
}

SystemLogSink systemInfoLog() {
  return [](std::string_view category, std::string_view message) {
    qCInfo(categoryNamed(category), "%.*s", static_cast<int>(message.size()), message.data());
  };
}

}  // namespace koravo
