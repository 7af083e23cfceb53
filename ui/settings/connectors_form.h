// The connectors form: one picker per kind of connector of the voice agent, the mail reply signature,
// and, while meetings go through the pelloq calendar connector, the Chrome profile per Google account.
// The settings window does not show it; its host builds the rows and handles the choices.
#pragma once

#include "KoravoCore/agent/connector_meeting_helper.h"
#include "KoravoCore/agent/connector_types.h"
#include "KoravoCore/links/chrome_profiles.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QFormLayout;
class QGroupBox;
class QPlainTextEdit;

namespace koravo {

class DefaultsStore;

struct ConnectorRow {
  std::string id;
  std::string label;
  std::vector<ConnectorOption> options;
  std::string selection;  // an option's id, or "off"
};

// One Google account as the meeting script reports it.
using MeetingAccount = MeetingHelper::Account;

class ConnectorsForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kPelloqCalendar = "pelloq-calendar";
  static constexpr const char* kProfileKeyPrefix = "meeting.chrome.";

  // Where the meeting section's data comes from. `loadAccounts` is started each time the form is shown
  // and answers once, on the main thread; a failure answers with no accounts. Absent: no section.
  struct MeetingSetup {
    std::function<void(std::function<void(std::vector<MeetingAccount>)> done)> loadAccounts;
    std::function<std::vector<ChromeProfiles::Profile>()> profiles;
  };
  // The signature binding; absent: no signature section.
  struct Signature {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
  };

  ConnectorsForm(std::vector<ConnectorRow> rows, std::optional<Signature> signature,
                 std::function<void(const std::string& rowID, const std::string& value)> onSelect,
                 DefaultsStore& defaults, MeetingSetup meeting, QWidget* parent = nullptr);

  void setRows(std::vector<ConnectorRow> rows);
  const std::vector<MeetingAccount>& meetingAccounts() const { return meetingAccounts_; }
  const std::map<std::string, std::string>& meetingMappings() const { return meetingMappings_; }
  // Stores the account's profile under "meeting.chrome.<id>", or removes the key for an empty value.
  void setMeetingBrowserProfile(const std::string& directory, const std::string& accountID);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void loadMeetingSetup();
  void rebuildRows();
  void rebuildMeetingSection();

  std::vector<ConnectorRow> rows_;
  std::optional<Signature> signature_;
  std::function<void(const std::string&, const std::string&)> onSelect_;
  DefaultsStore& defaults_;
  MeetingSetup meeting_;
  std::vector<MeetingAccount> meetingAccounts_;
  std::vector<ChromeProfiles::Profile> meetingProfiles_;
  std::map<std::string, std::string> meetingMappings_;
  int loadGeneration_ = 0;
  QFormLayout* rowsLayout_ = nullptr;
  QGroupBox* rowsBox_ = nullptr;
  QGroupBox* meetingBox_ = nullptr;
  QFormLayout* meetingLayout_ = nullptr;
  QPlainTextEdit* signatureEditor_ = nullptr;
};

}  // namespace koravo
