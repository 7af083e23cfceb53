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
  const std::string shownTitle = title(onDevice, language);
  title_->setText(q(shownTitle));
  // A model this machine cannot have needs no explanation of its own beside what the snapshot says is
  // missing: the way to a model is then said once.
  const bool absent = onDevice == AppleIntelligenceReadiness::unsupported && snapshot.languageProblem;
  std::string text = absent ? std::string() : detail(onDevice, language);
  // The snapshot's problem is often the same model state again; only what it adds is shown.
  if (snapshot.languageProblem) {
    std::string_view rest = *snapshot.languageProblem;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (!line.empty() && line != shownTitle && text.find(line) == std::string::npos) {
        if (!text.empty()) text += "\n";
        text += line;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  detail_->setText(q(text));
}

}  // namespace koravo
