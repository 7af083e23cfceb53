// The state of the on-device language model with the title and explanation every screen shows for it,
// and how the system model's availability maps onto it.
#pragma once

#include "KoravoCore/i18n/strings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace koravo {

enum class AppleIntelligenceReadiness { available, disabled, preparing, unsupported, unknown };

inline constexpr std::array<AppleIntelligenceReadiness, 5> kAllAppleIntelligenceReadinesses{
    AppleIntelligenceReadiness::available, AppleIntelligenceReadiness::disabled,
    AppleIntelligenceReadiness::preparing, AppleIntelligenceReadiness::unsupported,
    AppleIntelligenceReadiness::unknown};

// What the system's on-device model says of itself: available, or unavailable for one of the named
// reasons or another one.
enum class SystemModelAvailability { available, appleIntelligenceNotEnabled, modelNotReady, deviceNotEligible, otherReason };

std::string_view rawValue(AppleIntelligenceReadiness readiness);
// Exactly the five raw values; anything else (a capitalised one, "") gives none.
std::optional<AppleIntelligenceReadiness> appleIntelligenceReadinessFromRawValue(std::string_view raw);

bool isAvailable(AppleIntelligenceReadiness readiness);
std::string title(AppleIntelligenceReadiness readiness, DisplayLanguage language);
std::string detail(AppleIntelligenceReadiness readiness, DisplayLanguage language);
// Title, a line break, then the explanation.
std::string failureReason(AppleIntelligenceReadiness readiness, DisplayLanguage language);

AppleIntelligenceReadiness readinessFor(SystemModelAvailability availability);

}  // namespace koravo
