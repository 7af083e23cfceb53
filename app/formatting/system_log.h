// Error lines for the system log under "com.brenwick.koravovoice.<category>"; injectable so tests can
// read what the formatting step reports.
#pragma once

#include <functional>
#include <string_view>

namespace koravo {

using SystemLogSink = std::function<void(std::string_view category, std::string_view message)>;

// Writes at error (critical) level to the Qt logging category of `category`.
SystemLogSink systemErrorLog();
// Writes at information level to the same category.
SystemLogSink systemInfoLog();

}  // namespace koravo
