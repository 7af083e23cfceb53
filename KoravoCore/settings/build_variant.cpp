/*
 * Answers which variant is running by comparing one identifier, the compiled-in one unless an
 * override is active. The preview test, its negation and the folder name all go through
 * bundleIdentifier(), so an override changes them together.
 */
#include "KoravoCore/settings/build_variant.h"

#include <mutex>

#ifndef KORAVO_VARIANT
#define KORAVO_VARIANT "dev"
#endif

namespace koravo {
namespace {

constexpr std::string_view compiledBundleIdentifier() {
  constexpr std::string_view variant = KORAVO_VARIANT;
  if (variant == "release") return kReleaseBundleIdentifier;
  if (variant == "preview") return kPreviewBundleIdentifier;
  // Any other text lands here, even "Release" with a capital, so a mistyped variant never becomes
  // the release build.
  return kDevelopmentBundleIdentifier;
}

struct OverrideState {
  std::mutex mutex;
  // Separate from `identifier` because an override may stand in none: active with an empty
  // optional means no identifier, not the compiled one.
  bool active = false;
  std::optional<std::string> identifier;
};

OverrideState& overrideState() {
  static OverrideState state;
  return state;
}

}  // namespace

std::optional<std::string> bundleIdentifier() {
  auto& state = overrideState();
  std::lock_guard lock(state.mutex);
  if (state.active) return state.identifier;
  return std::string(compiledBundleIdentifier());
}

bool isPreviewBuild() {
  const auto identifier = bundleIdentifier();
  return !identifier || *identifier != kReleaseBundleIdentifier;
}

bool isProductionBundle() { return !isPreviewBuild(); }

std::string_view applicationName() {
  return isPreviewBuild() ? kPreviewApplicationName : kReleaseApplicationName;
}

BundleIdentifierOverride::BundleIdentifierOverride(std::optional<std::string> identifier) {
  auto& state = overrideState();
  std::lock_guard lock(state.mutex);
  // Saving the outer state lets overrides nest; they must end in reverse order, or an ended one's
  // identifier comes back.
  hadOverride_ = state.active;
  previous_ = state.identifier;
  state.active = true;
  state.identifier = std::move(identifier);
}

BundleIdentifierOverride::~BundleIdentifierOverride() {
  auto& state = overrideState();
  std::lock_guard lock(state.mutex);
  state.active = hadOverride_;
  state.identifier = previous_;
}

}  // namespace koravo
