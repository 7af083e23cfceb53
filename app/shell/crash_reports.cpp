/*
 * Saves payloads from the metric service as JSON files, tagged metric or diagnostic. The
 * subscriber's callbacks hand batches to the two receive methods, which pass payloads one by one
 * to write(); a diagnostic is logged before it is saved. A failed write is logged inside write(),
 * and the batch goes on with the next payload.
 */
#include "app/shell/crash_reports.h"

#include "KoravoCore/log/log_sink.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/private_folders.h"

#include <cerrno>
#include <ctime>

namespace koravo {

CrashReports::CrashReports(std::filesystem::path logsFolder, const Clock& clock, LogFn log)
    : folder_(std::move(logsFolder) / "metrics"), clock_(clock), log_(std::move(log)) {}

CrashReports& CrashReports::shared() {
  static CrashReports reports(logsDirectory(), systemClock(), debugLogSink());
  return reports;
}

MetricReports::Subscriber CrashReports::subscriber() {
  // The callbacks hold a bare this, so the object must outlive whoever keeps the subscriber.
  return MetricReports::Subscriber{
      [this](const std::vector<std::string>& payloads) { didReceiveMetricPayloads(payloads); },
      [this](const std::vector<MetricReports::DiagnosticPayload>& payloads) { didReceiveDiagnosticPayloads(payloads); },
  };
}

void CrashReports::didReceiveMetricPayloads(const std::vector<std::string>& payloads) {
  for (const auto& json : payloads) write(json, "metric");
}

void CrashReports::didReceiveDiagnosticPayloads(const std::vector<MetricReports::DiagnosticPayload>& payloads) {
  for (const auto& payload : payloads) {
    if (log_) {
      log_("[Metrics] 診断を受け取った（クラッシュ " + std::to_string(payload.crashes) + " 件・固まり " +
           std::to_string(payload.hangs) + " 件）");
    }
    write(payload.json, "diagnostic");
  }
}

std::string CrashReports::fileName(std::string_view kind, WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  // gmtime_r fills the local struct, so threads naming files at the same time share no buffer.
  gmtime_r(&seconds, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &parts);
  return std::string(kind) + "-" + stamp + ".json";
}

std::error_code CrashReports::write(std::string_view json, std::string_view kind) {
  std::error_code error;
  const auto path = folder_ / fileName(kind, clock_.wallNow());
  if (!makePrivateFolders(folder_)) {
    // ENOENT stands in when errno is 0, because an error_code of 0 would read as a successful
    // write.
    error = {errno != 0 ? errno : ENOENT, std::generic_category()};
  } else {
    error = AtomicFile::write(path, json);
  }
  if (error && log_) log_("[Metrics] 保存できなかった: " + path.filename().string() + "（" + error.message() + "）");
  return error;
}

}  // namespace koravo
