// Keeps every payload of the metric reporting service as a JSON file in the logs folder's "metrics"
// folder, so the user can send them with the debug log; a diagnostic also gets one summary line in the
// log. Files accumulate; nothing here reads or deletes them. Callable from any thread.
#pragma once

#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/support/clock.h"
#include "platform/ports/metric_reports.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace koravo {

class CrashReports {
 public:
  using LogFn = LogSink;

  CrashReports(std::filesystem::path logsFolder, const Clock& clock, LogFn log);

  // The one instance, over logsDirectory() and the debug log; made on first use.
  static CrashReports& shared();

  // What the metric service is handed at launch.
  MetricReports::Subscriber subscriber();

  void didReceiveMetricPayloads(const std::vector<std::string>& payloads);
  void didReceiveDiagnosticPayloads(const std::vector<MetricReports::DiagnosticPayload>& payloads);

  // Writes one payload as <kind>-<UTC time>.json (0600; the folder 0700), replacing a file of the same
  // name. A failure is logged and returned, never taken for a written report.
  std::error_code write(std::string_view json, std::string_view kind);

  // "<kind>-2026-12-15T04-40-27Z.json" for that moment.
  static std::string fileName(std::string_view kind, WallTime time);
  std::filesystem::path folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  const Clock& clock_;
  LogFn log_;
};

}  // namespace koravo
