#include "ui/settings/language_readiness_view.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/icons/lucide_icon.h"
#include "ui/settings/page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace koravo {

using page::q;

LanguageReadinessView::LanguageReadinessView(QWidget* parent) : QWidget(parent) {
  setObjectName("languageReadiness");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(4);
  auto* row = new QHBoxLayout();
  icon_ = new LucideIcon(Icon::circleDashed, 16, this);
  title_ = page::label({}, page::Size::headline, page::Tone::primary, this, "languageTitle");
  row->addWidget(icon_);
  row->addWidget(title_, 1);
  layout->addLayout(row);
  detail_ = page::label({}, page::Size::caption, page::Tone::secondary, this, "languageDetail");
  layout->addWidget(detail_);
}

void LanguageReadinessView::show(const PermissionSnapshot& snapshot, AppleIntelligenceReadiness onDevice) {
  const DisplayLanguage language = currentDisplayLanguage();
  if (snapshot.language.kind == LanguageState::Kind::api) {
    icon_->setIcon(Icon::circleCheck);
    title_->setText(q(localized("自分の API キー（", language) + snapshot.language.destination + localized("）", language)));
    detail_->setText(q(localized("APIの設定は保存済みです。接続結果は実行時に確認します。", language)));
    return;
  }
  const bool ready = snapshot.language.kind == LanguageState::Kind::appleIntelligence && isAvailable(onDevice);
  icon_->setIcon(ready ? Icon::circleCheck : Icon::circleDashed);
  title_->setText(q(title(onDevice, language)));
  std::string text = detail(onDevice, language);
  if (snapshot.languageProblem) text += "\n" + *snapshot.languageProblem;
  detail_->setText(q(text));
}

}  // namespace koravo
