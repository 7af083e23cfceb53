// The keys of the application's defaults store that the settings model owns, so every component and
// koravo-mcp name them alike.
#pragma once

#include <string_view>

namespace koravo::settings_keys {

// These strings are the names values are stored under: after a rename here, the earlier value is
// no longer found and the setting reads as its default.
inline constexpr std::string_view speechProvider = "speech.provider";
// The migration spells this and other keys out again in its own list, so a rename has to be made
// in both places.
inline constexpr std::string_view transcriptionMode = "transcriptionMode";
inline constexpr std::string_view localeIdentifier = "localeIdentifier";
inline constexpr std::string_view dictionaryMCPEnabled = "dictionary.mcp.enabled";
inline constexpr std::string_view linkMCPEnabled = "links.mcp.enabled";
inline constexpr std::string_view linkVoiceAction = "links.voiceAction";
// Absent reads as true, while the two MCP switches above go through the store's plain boolean
// reading.
inline constexpr std::string_view browserVoiceLinksEnabled = "links.browserVoiceEnabled";
// Holds JSON data rather than a string; a value that cannot be decoded is copied to
// "dictionary.unreadable" first.
inline constexpr std::string_view dictionary = "dictionary";
inline constexpr std::string_view pressSendKeyAfterInsert = "pressSendKeyAfterInsert";
inline constexpr std::string_view sendOnVoiceCommand = "sendOnVoiceCommand";
inline constexpr std::string_view editSelectionByVoice = "editSelectionByVoice";
inline constexpr std::string_view sendKey = "sendKey";
inline constexpr std::string_view playSounds = "playSounds";
inline constexpr std::string_view duckAudioWhileRecording = "duckAudioWhileRecording";
inline constexpr std::string_view useScreenContext = "useScreenContext";
inline constexpr std::string_view keepHistoryAudio = "keepHistoryAudio";
inline constexpr std::string_view showRecordingHUD = "showRecordingHUD";
inline constexpr std::string_view launchAtLogin = "launchAtLogin";
inline constexpr std::string_view detailedLogging = "detailedLogging";
inline constexpr std::string_view mailSignature = "mail.signature";
inline constexpr std::string_view modelPreference = "ai.preference";
inline constexpr std::string_view apiProvider = "ai.provider";
// One JSON object for all providers, so switching apiProvider leaves the model chosen for another
// provider in place.
inline constexpr std::string_view apiModels = "ai.models";
inline constexpr std::string_view customBaseURL = "ai.customBaseURL";

// Keys of the same store that other components own.
inline constexpr std::string_view selectedSettingsTab = "settings.selectedTab";
inline constexpr std::string_view hotkeys = "hotkeys.v1";
// The migration refuses this key by name.
inline constexpr std::string_view onboardingCompleted = "onboarding.v2.completed";
inline constexpr std::string_view onboardingStep = "onboarding.v3.step";

}  // namespace koravo::settings_keys
