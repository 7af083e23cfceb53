/*
 * Turns a set of values into the controls for choosing and configuring a text model, and turns
 * user input into calls on the actions. The constructor builds the on-device section and the API
 * section once; redraw then shows one of them and brings the controls in line with values_. Edits
 * other than the key are passed on at once and are expected back through update, while a typed key
 * waits in keyDraft_ until commitKeyDraft hands it over. An action may be absent and is tested
 * before its call.
 */
#include "ui/settings/ai_model_form.h"

#include "KoravoCore/i18n/strings.h"
#include "KoravoCore/text/utf8.h"
#include "ui/settings/apple_readiness_view.h"
#include "ui/settings/page_style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace koravo {

using page::q;

AIModelForm::AIModelForm(Values values, Actions actions, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), actions_(std::move(actions)) {
  setObjectName("aiModelForm");
  const DisplayLanguage language = currentDisplayLanguage();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto choice = page::section({}, this, "preferenceSection");
  choice.layout->addWidget(page::label(q(localized("使うモデル")), page::Size::body, page::Tone::primary, choice.box));
  auto* group = new QButtonGroup(choice.box);
  onDeviceChoice_ = new QRadioButton(q(label(ModelPreference::onDevice, language)), choice.box);
  onDeviceChoice_->setObjectName("preferenceOnDevice");
  ownAPIChoice_ = new QRadioButton(q(label(ModelPreference::ownAPI, language)), choice.box);
  ownAPIChoice_->setObjectName("preferenceOwnAPI");
  group->addButton(onDeviceChoice_);
  group->addButton(ownAPIChoice_);
  choice.layout->addWidget(onDeviceChoice_);
  choice.layout->addWidget(ownAPIChoice_);
  layout->addWidget(choice.box);

  auto readiness = page::section({}, this, "readinessSection");
  readinessSection_ = readiness.box;
  readiness_ = new AppleReadinessView(values_.appleReadiness, actions_.onOpenSystemSettings, actions_.onRefresh,
                                      readiness.box);
  readiness.layout->addWidget(readiness_);
  layout->addWidget(readiness.box);

  auto api = page::section(q(localized("自分の API キー")), this, "apiSection");
  apiSection_ = api.box;
  auto* form = new QFormLayout();
  providerPicker_ = new QComboBox(api.box);
  providerPicker_->setObjectName("providerPicker");
  // A click on the picker must not take the focus from the key field: leaving that field saves the
  // draft, and choosing another provider is to drop it instead.
  providerPicker_->setFocusPolicy(Qt::TabFocus);
  for (const auto provider : kAllAPIProviders) {
    // The raw value is kept as item data, so the provider is read back from it and not from the
    // translated name.
    providerPicker_->addItem(q(displayName(provider, language)), q(std::string(rawValue(provider))));
  }
  form->addRow(q(localized("提供元")), providerPicker_);
  api.layout->addLayout(form);

  baseURLRow_ = new QWidget(api.box);
  auto* baseLayout = new QFormLayout(baseURLRow_);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  baseURLField_ = new QLineEdit(baseURLRow_);
  baseURLField_->setObjectName("baseURLField");
  baseURLField_->setPlaceholderText(QStringLiteral("https://api.example.com/v1"));
  baseLayout->addRow(q(localized("ベース URL")), baseURLField_);
  baseURLProblem_ = page::label(q(localized("https の URL を入れてください")), page::Size::caption, page::Tone::red,
                                baseURLRow_, "baseURLProblem");
  baseLayout->addRow(baseURLProblem_);
  api.layout->addWidget(baseURLRow_);

  auto* modelRow = new QHBoxLayout();
  modelRow->addWidget(new QLabel(q(localized("モデル")), api.box));
  modelField_ = new QLineEdit(api.box);
  modelField_->setObjectName("modelField");
  modelRow->addWidget(modelField_, 1);
  suggestions_ = new QToolButton(api.box);
  suggestions_->setObjectName("modelSuggestions");
  suggestions_->setText(q(localized("候補")));
  suggestions_->setAutoRaise(true);
  suggestions_->setPopupMode(QToolButton::InstantPopup);
  suggestions_->setMenu(new QMenu(suggestions_));
  modelRow->addWidget(suggestions_);
  api.layout->addLayout(modelRow);

  auto* keyRow = new QHBoxLayout();
  keyRow->addWidget(new QLabel(q(localized("API キー")), api.box));
  keyField_ = new QLineEdit(api.box);
  keyField_->setObjectName("keyField");
  keyField_->setEchoMode(QLineEdit::Password);
  keyRow->addWidget(keyField_, 1);
  saveKeyButton_ = new QPushButton(q(localized("保存")), api.box);
  saveKeyButton_->setObjectName("saveKey");
  deleteKeyButton_ = new QPushButton(q(localized("削除")), api.box);
  deleteKeyButton_->setObjectName("deleteKey");
  keyRow->addWidget(saveKeyButton_);
  keyRow->addWidget(deleteKeyButton_);
  api.layout->addLayout(keyRow);
  keyErrorLabel_ = page::label({}, page::Size::caption, page::Tone::red, api.box, "keyError");
  api.layout->addWidget(keyErrorLabel_);
  statusLabel_ = page::label({}, page::Size::caption, page::Tone::secondary, api.box, "statusLine");
  api.layout->addWidget(statusLabel_);
  layout->addWidget(api.box);
  layout->addStretch();

  // clicked, activated and textEdited report the user's input, not setChecked, setCurrentIndex or
  // setText. That lets redraw write to the controls without calling an action; with toggled or
  // textChanged a redraw would report itself as an edit.
  connect(onDeviceChoice_, &QRadioButton::clicked, this, [this] {
    if (actions_.setPreference) actions_.setPreference(ModelPreference::onDevice);
  });
  connect(ownAPIChoice_, &QRadioButton::clicked, this, [this] {
    if (actions_.setPreference) actions_.setPreference(ModelPreference::ownAPI);
  });
  connect(providerPicker_, &QComboBox::activated, this, [this](int index) {
    const auto provider = apiProviderFromRawValue(providerPicker_->itemData(index).toString().toStdString());
    // activated is also sent when the current entry is picked again; the typed key then stays.
    if (!provider || *provider == values_.provider) return;
    // The draft goes before setProvider runs, since it was typed for the old provider and must not
    // be saved for the new one. Clearing the field sends no textEdited, so keyDraft_ is emptied
    // separately.
    keyDraft_.clear();
    keyError_.reset();
    keyField_->clear();
    if (actions_.setProvider) actions_.setProvider(*provider);
  });
  connect(baseURLField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (actions_.setCustomBaseURL) actions_.setCustomBaseURL(text.toStdString());
  });
  connect(modelField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (actions_.setModel) actions_.setModel(text.toStdString());
  });
  connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    keyDraft_ = text.toStdString();
    redraw();
  });
  // Return and leaving the field both end the editing.
  connect(keyField_, &QLineEdit::editingFinished, this, &AIModelForm::commitKeyDraft);
  connect(saveKeyButton_, &QPushButton::clicked, this, &AIModelForm::commitKeyDraft);
  connect(deleteKeyButton_, &QPushButton::clicked, this, [this] {
    if (actions_.onDeleteKey) actions_.onDeleteKey();
  });
  // redraw uses the widgets without null checks, so it has to wait until they are all built.
  redraw();
}

void AIModelForm::update(const Values& values) {
  values_ = values;
  redraw();
}

// Return, leaving the field, the save button and hiding the form all lead here. A successful save
// empties the draft, so a second event for the same key stops at the blank check; after a failure
// the draft stays and the next event tries again. Surrounding blanks are cut from the key that is
// handed over: " abc " goes out as "abc".
void AIModelForm::commitKeyDraft() {
  const std::string key = text::trimmed(keyDraft_);
  if (key.empty()) return;
  keyError_ = actions_.onSaveKey ? actions_.onSaveKey(key) : std::nullopt;
  if (!keyError_) {
    keyDraft_.clear();
    keyField_->clear();
  }
  redraw();
}

void AIModelForm::hideEvent(QHideEvent* event) {
  commitKeyDraft();
  QWidget::hideEvent(event);
}

void AIModelForm::redraw() {
  const DisplayLanguage language = currentDisplayLanguage();
  const bool own = values_.preference == ModelPreference::ownAPI;
  // Qt ignores unchecking the checked button of an exclusive group. The mark moves through
  // whichever of these two calls passes true, and that unchecks the other button.
  onDeviceChoice_->setChecked(!own);
  ownAPIChoice_->setChecked(own);
  readinessSection_->setVisible(!own);
  readiness_->setState(values_.appleReadiness);
  apiSection_->setVisible(own);

  for (int i = 0; i < providerPicker_->count(); ++i) {
    if (providerPicker_->itemData(i).toString().toStdString() == rawValue(values_.provider)) {
      providerPicker_->setCurrentIndex(i);
    }
  }
  const bool custom = values_.provider == APIProvider::custom;
  baseURLRow_->setVisible(custom);
  // setText moves the cursor to the end, so it is skipped when the text is already the same. A
  // letter typed in the middle of the address is reported, comes back through update as equal
  // text, and the cursor stays where it was. The model and key fields follow the same rule.
  if (baseURLField_->text().toStdString() != values_.customBaseURL) baseURLField_->setText(q(values_.customBaseURL));
  // The label sits inside baseURLRow_, so for a provider other than custom it stays off the screen
  // whatever the flag says.
  baseURLProblem_->setVisible(values_.baseURLProblem);

  if (modelField_->text().toStdString() != values_.model) modelField_->setText(q(values_.model));
  const std::string placeholder = defaultModel(values_.provider);
  modelField_->setPlaceholderText(q(placeholder.empty() ? localized("モデル名") : placeholder));
  const auto& suggested = suggestedModels(values_.provider);
  suggestions_->setVisible(!suggested.empty());
  QMenu* menu = suggestions_->menu();
  // clear deletes the actions the menu owns along with their connections, so refilling it on each
  // redraw piles up no old entries.
  menu->clear();
  for (const auto& model : suggested) {
    const std::string id = model.id;
    QAction* item = menu->addAction(q(model.name + "（" + localized(model.note) + "）"));
    connect(item, &QAction::triggered, this, [this, id] {
      if (actions_.setModel) actions_.setModel(id);
      // Typing leaves the new name in the field by itself; a pick from the menu gets there through
      // values_ and redraw.
      values_.model = id;
      redraw();
    });
  }

  keyField_->setPlaceholderText(values_.hasKey ? q(localized("保存済み")) : q(keyPlaceholder(values_.provider, language)));
  if (keyField_->text().toStdString() != keyDraft_) keyField_->setText(q(keyDraft_));
  // At most one of the two buttons shows. A draft brings up save, even over a stored key; an empty
  // draft brings up delete if a key is stored, and neither button if none is.
  saveKeyButton_->setVisible(!keyDraft_.empty());
  deleteKeyButton_->setVisible(keyDraft_.empty() && values_.hasKey);
  keyErrorLabel_->setText(keyError_ ? q(*keyError_) : QString());
  keyErrorLabel_->setVisible(keyError_.has_value());
  statusLabel_->setText(values_.statusLine ? q(*values_.statusLine) : QString());
  statusLabel_->setVisible(values_.statusLine.has_value());
}

}  // namespace koravo
