// Which variant of the application this is (release, preview, or a development build), told apart by
// the bundle identifier compiled in through KORAVO_VARIANT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace koravo {

inline constexpr std::string_view kReleaseBundleIdentifier = "com.brenwick.koravovoice";
inline constexpr std::string_view kPreviewBundleIdentifier = "com.brenwick.koravovoice.preview";
inline constexpr std::string_view kDevelopmentBundleIdentifier = "com.brenwick.koravovoice.dev";

inline constexpr std::string_view kReleaseApplicationName = "Koravo Voice";
inline constexpr std::string_view kPreviewApplicationName = "Koravo Voice Preview";

// The running bundle's identifier: the compiled-in one, or what a test stood in. None for a bundle
// without identifier.
std::optional<std::string> bundleIdentifier();

// True for every bundle except the release one (compared exactly): preview, development, none.
bool isPreviewBuild();
// True exactly for the release bundle; always the negation of isPreviewBuild().
bool isProductionBundle();

// The variant's folder name: "Koravo Voice" or "Koravo Voice Preview".
std::string_view applicationName();

// Stands in a bundle identifier (or none) for the life of the object; for tests only.
class BundleIdentifierOverride {
 public:
  explicit BundleIdentifierOverride(std::optional<std::string> identifier);
  ~BundleIdentifierOverride();
  BundleIdentifierOverride(const BundleIdentifierOverride&) = delete;
  BundleIdentifierOverride& operator=(const BundleIdentifierOverride&) = delete;

 private:
  bool hadOverride_;
  std::optional<std::string> previous_;
};

}  // namespace koravo
