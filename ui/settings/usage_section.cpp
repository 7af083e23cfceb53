#include "ui/settings/usage_section.h"

#include "KoravoCore/i18n/reason_localizer.h"
#include "KoravoCore/i18n/strings.h"
#include "ui/settings/settings_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace koravo {

namespace {

constexpr std::string_view kDash = "—";

std::string fill(std::string_view japanese, const std::vector<std::string>& values) {
  return ReasonLocalizer::fill(localized(japanese), values);
}

std::string ratioText(int count, int attempts) {
  if (attempts == 0) return std::string(kDash);
  const QLocale locale(currentDisplayLanguage() == DisplayLanguage::English ? QLocale::English : QLocale::Japanese);
  const double ratio = static_cast<double>(count) / static_cast<double>(attempts);
  const std::string percent =
      (locale.toString(ratio * 100.0, 'f', 1) + locale.percent()).toStdString();
  return fill("%lld 回（%@）", {std::to_string(count), percent});
}

}  // namespace

std::array<std::string, 4> usageValueTexts(const UsageStats& stats) {
  std::array<std::string, 4> texts;
  texts[0] = stats.attempts == 0 ? std::string(kDash) : fill("%lld 回", {std::to_string(stats.attempts)});
  texts[1] = ratioText(stats.failures, stats.attempts);
  texts[2] = ratioText(stats.undos, stats.attempts);
  if (!stats.medianMilliseconds) {
    texts[3] = std::string(kDash);
  } else if (!stats.p90Milliseconds) {
    texts[3] = fill("中央値 %lldms", {std::to_string(*stats.medianMilliseconds)});
  } else {
    texts[3] = fill("中央値 %lldms・9 割 %lldms",
                    {std::to_string(*stats.medianMilliseconds), std::to_string(*stats.p90Milliseconds)});
  }
  return texts;
}

UsageSection::UsageSection(QWidget* parent) : QGroupBox(settings_form::text("直近 7 日"), parent) {
  setObjectName(QStringLiteral("usage"));
  auto* rows = new QVBoxLayout(this);
  const std::array<std::string_view, 4> labels = {"入力", "失敗", "取り消し", "離してから入るまで"};
  const std::array<const char*, 4> names = {"usage.attempts", "usage.failures", "usage.undos", "usage.wait"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(settings_form::text(labels[i]), this));
    row->addStretch(1);
    values_[i] = new QLabel(this);
    values_[i]->setObjectName(QString::fromLatin1(names[i]));
    row->addWidget(values_[i]);
    rows->addLayout(row);
  }
  setStats(UsageStats{});
}

void UsageSection::setStats(const UsageStats& stats) {
  const auto texts = usageValueTexts(stats);
  for (std::size_t i = 0; i < texts.size(); ++i) values_[i]->setText(QString::fromStdString(texts[i]));
}

}  // namespace koravo
