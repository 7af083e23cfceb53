// The system's metric reporting service: some time after the fact it hands its subscribers the crash
// and hang diagnostics and the daily metrics it collected for the application, each as its own JSON.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace koravo {

class MetricReports {
 public:
  struct DiagnosticPayload {
    std::string json;
    int crashes = 0;  // how many crash diagnostics it holds
    int hangs = 0;    // how many hang diagnostics it holds
  };
  struct Subscriber {
    std::function<void(const std::vector<std::string>& metricPayloads)> didReceiveMetricPayloads;
    std::function<void(const std::vector<DiagnosticPayload>& diagnosticPayloads)> didReceiveDiagnosticPayloads;
  };

  virtual ~MetricReports() = default;
  // Callbacks may come on any thread; a subscriber is never removed.
  virtual void addSubscriber(Subscriber subscriber) = 0;
};

}  // namespace koravo
