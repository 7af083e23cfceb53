// A metric service a test drives: it hands its subscribers whatever payloads the test gives it.
#pragma once

#include "platform/ports/metric_reports.h"

namespace koravo::fake {

class FakeMetricReports final : public MetricReports {
 public:
  std::vector<Subscriber> subscribers;
  void addSubscriber(Subscriber subscriber) override { subscribers.push_back(std::move(subscriber)); }

  void deliverMetrics(const std::vector<std::string>& payloads) const {
    for (const auto& s : subscribers) if (s.didReceiveMetricPayloads) s.didReceiveMetricPayloads(payloads);
  }
  void deliverDiagnostics(const std::vector<DiagnosticPayload>& payloads) const {
    for (const auto& s : subscribers) if (s.didReceiveDiagnosticPayloads) s.didReceiveDiagnosticPayloads(payloads);
  }
};

}  // namespace koravo::fake
