/*
 * Presents a readiness state as icon, title and explanation, and passes button clicks to two
 * callbacks given at construction. The constructor creates the labels empty and ends with
 * setState, so the first drawing and later changes take the same path. The view does not look up
 * the state itself: after a recheck, the owner has to call setState with the result.
 */
#include "ui/settings/apple_readiness_view.h"

#include "KoravoCore/i18n/strings.h"
#include "ui/icons/lucide_icon.h"
#include "ui/settings/page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace koravo {

using page::q;

AppleReadinessView::AppleReadinessView(AppleIntelligenceReadiness state, std::function<void()> openSettings,
                                       std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName("appleReadiness");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(8);
  auto* titleRow = new QHBoxLayout();
  icon_ = new LucideIcon(Icon::circleDashed, 16, this);
  icon_->setObjectName("readinessIcon");
  title_ = page::label({}, page::Size::headline, page::Tone::primary, this, "readinessTitle");
  titleRow->addWidget(icon_);
  titleRow->addWidget(title_, 1);
  layout->addLayout(titleRow);
  detail_ = page::label({}, page::Size::callout, page::Tone::secondary, this, "readinessDetail");
  layout->addWidget(detail_);
  buttons_ = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons_);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  // A desktop without a settings page for the model gets no button that would do nothing.
  if (openSettings) {
    auto* open = new QPushButton(q(localized("システム設定を開く")), buttons_);
    open->setObjectName("openSystemSettings");
    buttonRow->addWidget(open);
    // The callback is moved away here, so the test for an empty one has to come before this line.
    connect(open, &QPushButton::clicked, this, std::move(openSettings));
  }
  auto* again = new QPushButton(q(localized("再確認")), buttons_);
  again->setObjectName("recheck");
  buttonRow->addWidget(again);
  buttonRow->addStretch();
  layout->addWidget(buttons_);
  // The recheck button is made even without a callback, so the test happens at the click; calling
  // an empty std::function would throw.
  connect(again, &QPushButton::clicked, this, [refresh = std::move(refresh)] {
    if (refresh) refresh();
  });
  setState(state);
}

void AppleReadinessView::setState(AppleIntelligenceReadiness state) {
  state_ = state;
  // The language is read on each call, so setting the same state again also renews the texts.
  const DisplayLanguage language = currentDisplayLanguage();
  icon_->setIcon(isAvailable(state) ? Icon::circleCheck : Icon::circleDashed);
  title_->setText(q(title(state, language)));
  detail_->setText(q(detail(state, language)));
  buttons_->setVisible(!isAvailable(state));
}

}  // namespace koravo
