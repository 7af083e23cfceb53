#pragma once
// An input-capable audio device as the system lists it, and the identity of the default audio route.

#include <cstdint>
#include <string>

namespace koravo {

struct MicDevice {
  uint32_t id = 0;
  std::string uid;   // persistent across reconnects
  std::string name;  // for display

  bool operator==(const MicDevice&) const = default;
};

// The default input and output devices; a stopped engine is reused only on an unchanged route.
struct RouteIdentity {
  uint32_t input = 0;
  uint32_t output = 0;

  bool operator==(const RouteIdentity&) const = default;
};

}  // namespace koravo
