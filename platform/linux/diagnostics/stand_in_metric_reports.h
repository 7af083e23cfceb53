// This desktop has no metric reporting service: subscribers are kept but never receive a payload.
#pragma once

#include "platform/ports/metric_reports.h"

#include <mutex>

namespace koravo {

class StandInMetricReports final : public MetricReports {
 public:
  void addSubscriber(Subscriber subscriber) override {
    std::lock_guard lock(mutex_);
    subscribers_.push_back(std::move(subscriber));
  }

 private:
  std::mutex mutex_;
  std::vector<Subscriber> subscribers_;
};

}  // namespace koravo
