/*
 * Lets the user pick a service for each connector row, edit a mail signature and choose a Chrome
 * profile for each meeting account. Connector and signature changes go out through callbacks,
 * while profile choices are written straight to the defaults store. Rows come from the owner
 * through setRows; meeting accounts are loaded anew at each show and arrive through a callback.
 * Both paths end in rebuildMeetingSection, because that section needs a row set to the calendar
 * connector as well as at least one account.
 */
#include "ui/settings/connectors_form.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/settings/defaults_store.h"
#include "ui/settings/page_style.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace koravo {

using page::q;

namespace {

// removeRow deletes the row's label and picker at once, not later, so this must not run from
// inside a signal of one of those pickers.
void clearForm(QFormLayout* form) {
  while (form->rowCount() > 0) form->removeRow(0);
}

}  // namespace

ConnectorsForm::ConnectorsForm(std::vector<ConnectorRow> rows, std::optional<Signature> signature,
                               std::function<void(const std::string&, const std::string&)> onSelect,
                               DefaultsStore& defaults, MeetingSetup meeting, QWidget* parent)
    : QWidget(parent),
      rows_(std::move(rows)),
      signature_(std::move(signature)),
      onSelect_(std::move(onSelect)),
      defaults_(defaults),
      meeting_(std::move(meeting)) {
  setObjectName("connectorsForm");
  auto* layout = new QVBoxLayout(this);
  rowsBox_ = new QGroupBox(this);
  rowsBox_->setObjectName("connectorRows");
  rowsLayout_ = new QFormLayout(rowsBox_);
  layout->addWidget(rowsBox_);

  if (signature_) {
    auto section = page::section(q(localized("署名")), this, "signatureSection");
    signatureEditor_ = new QPlainTextEdit(section.box);
    signatureEditor_->setObjectName("signatureEditor");
    signatureEditor_->setMinimumHeight(64);
    // The stored text is set before textChanged is connected; otherwise opening the form would
    // write the signature back.
    signatureEditor_->setPlainText(q(signature_->get ? signature_->get() : std::string()));
    section.layout->addWidget(signatureEditor_);
    section.layout->addWidget(page::label(q(localized("メールに返信するとき、本文の終わりに付けます。空なら付けません。")),
                                          page::Size::caption, page::Tone::secondary, section.box));
    layout->addWidget(section.box);
    connect(signatureEditor_, &QPlainTextEdit::textChanged, this, [this] {
      if (signature_->set) signature_->set(signatureEditor_->toPlainText().toStdString());
    });
  }

  auto meetingSection = page::section(q(localized("会議リンクを開くChrome")), this, "meetingSection");
  meetingBox_ = meetingSection.box;
  meetingLayout_ = new QFormLayout();
  meetingSection.layout->addLayout(meetingLayout_);
  meetingSection.layout->addWidget(
      page::label(q(localized("アカウントごとのプロフィールを選べます。音声で指定したプロフィールを優先します。")),
                  page::Size::caption, page::Tone::secondary, meetingBox_));
  layout->addWidget(meetingBox_);
  layout->addStretch();
  rebuildRows();
  rebuildMeetingSection();
}

void ConnectorsForm::setRows(std::vector<ConnectorRow> rows) {
  rows_ = std::move(rows);
  rebuildRows();
  rebuildMeetingSection();
}

void ConnectorsForm::rebuildRows() {
  clearForm(rowsLayout_);
  for (const auto& row : rows_) {
    auto* picker = new QComboBox(rowsBox_);
    picker->setObjectName(q("connector." + row.id));
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    for (const auto& option : row.options) {
      const std::string title = option.isAvailable ? option.title : option.title + localized("（見つかりません）");
      picker->addItem(q(title), q(option.id));
      // The item just added is the last one. It can no longer be chosen from the list, but a row
      // whose selection it already is still shows it.
      if (!option.isAvailable && model != nullptr) model->item(picker->count() - 1)->setEnabled(false);
    }
    picker->insertSeparator(picker->count());
    picker->addItem(q(localized("使わない")), QStringLiteral("off"));
    // A selection that matches no entry falls back to the last one, "off". With two options the
    // indexes are 0 and 1, the separator takes 2 and "off" is 3, so a findData result of -1
    // becomes 3. This changes the display only: onSelect_ is not called.
    const int current = picker->findData(q(row.selection));
    picker->setCurrentIndex(current >= 0 ? current : picker->count() - 1);
    const std::string id = row.id;
    connect(picker, &QComboBox::activated, this, [this, picker, id](int index) {
      if (onSelect_) onSelect_(id, picker->itemData(index).toString().toStdString());
    });
    rowsLayout_->addRow(q(row.label), picker);
  }
}

void ConnectorsForm::rebuildMeetingSection() {
  clearForm(meetingLayout_);
  const bool calendar = std::any_of(rows_.begin(), rows_.end(),
                                    [](const ConnectorRow& row) { return row.selection == kPelloqCalendar; });
  meetingBox_->setVisible(calendar && !meetingAccounts_.empty());
  if (!calendar) return;
  for (const auto& account : meetingAccounts_) {
    auto* picker = new QComboBox(meetingBox_);
    picker->setObjectName(q("meeting." + account.id));
    const auto found = meetingMappings_.find(account.id);
    const std::string current = found == meetingMappings_.end() ? std::string() : found->second;
    picker->addItem(q(localized("アカウントに合わせる")), QString());
    // A stored profile that is no longer in the list gets an entry of its own, so it is not
    // mistaken for the automatic choice. With two profiles at indexes 1 and 2 and a stored
    // directory that is neither, the extra entry lands at 3 and is selected. An account without a
    // stored profile counts as known and gets entry 0.
    bool known = current.empty();
    for (const auto& profile : meetingProfiles_) {
      picker->addItem(q(profile.label + "（" + profile.email + "）"), q(profile.directory));
      known = known || profile.directory == current;
    }
    if (!known) picker->addItem(q(localized("プロフィールが見つかりません")), q(current));
    picker->setCurrentIndex(std::max(0, picker->findData(q(current))));
    const std::string id = account.id;
    connect(picker, &QComboBox::activated, this, [this, picker, id](int index) {
      const std::string value = picker->itemData(index).toString().toStdString();
      // The map is updated here because the store is written in the background and the queued
      // rebuild reads only the map. That rebuild also removes the entry for a missing profile once
      // another is chosen.
      meetingMappings_[id] = value;
      setMeetingBrowserProfile(value, id);
      // Rebuilt after the picker has finished its own signal.
      QMetaObject::invokeMethod(this, &ConnectorsForm::rebuildMeetingSection, Qt::QueuedConnection);
    });
    meetingLayout_->addRow(q(account.label), picker);
  }
}

void ConnectorsForm::setMeetingBrowserProfile(const std::string& directory, const std::string& accountID) {
  const std::string key = kProfileKeyPrefix + accountID;
  // The automatic choice is stored as the absence of the key, which loadMeetingSetup reads back as
  // an empty directory.
  if (directory.empty()) {
    defaults_.removeInBackground(key);
  } else {
    defaults_.setInBackground(key, DefaultsValue(directory));
  }
}

void ConnectorsForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  loadMeetingSetup();
}

void ConnectorsForm::loadMeetingSetup() {
  if (!meeting_.loadAccounts) return;
  // Each load takes a new number, and an answer is used only if its number is still the latest. If
  // the form is shown twice, the answer to load 1 is dropped even when it arrives after that of
  // load 2. The QPointer covers a form deleted in the meantime. The answer rebuilds widgets, so it
  // has to arrive on the GUI thread.
  const int generation = ++loadGeneration_;
  QPointer<ConnectorsForm> self(this);
  meeting_.loadAccounts([self, generation](std::vector<MeetingAccount> accounts) {
    if (!self || generation != self->loadGeneration_) return;
    // The first of two accounts with the same id wins.
    std::vector<MeetingAccount> unique;
    for (auto& account : accounts) {
      if (std::none_of(unique.begin(), unique.end(), [&](const MeetingAccount& a) { return a.id == account.id; })) {
        unique.push_back(std::move(account));
      }
    }
    self->meetingAccounts_ = std::move(unique);
    // Without a profiles callback the list is empty, and a stored directory then shows as not
    // found.
    self->meetingProfiles_ = self->meeting_.profiles ? self->meeting_.profiles() : std::vector<ChromeProfiles::Profile>{};
    self->meetingMappings_.clear();
    for (const auto& account : self->meetingAccounts_) {
      self->meetingMappings_[account.id] =
          self->defaults_.stringValue(kProfileKeyPrefix + account.id).value_or(std::string());
    }
    self->rebuildMeetingSection();
  });
}

}  // namespace koravo
