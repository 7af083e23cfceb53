// The usage of the last seven days in the general tab: dictations attempted, failed and undone, and the
// wait from releasing the key to the inserted text. It only formats the statistics it is given.
#pragma once

#include "KoravoCore/stats/usage_stats.h"

#include <QGroupBox>

#include <array>
#include <string>

class QLabel;

namespace koravo {

// The four values, in row order (入力, 失敗, 取り消し, 離してから入るまで), in the display language.
std::array<std::string, 4> usageValueTexts(const UsageStats& stats);

class UsageSection : public QGroupBox {
  Q_OBJECT
 public:
  explicit UsageSection(QWidget* parent = nullptr);

  void setStats(const UsageStats& stats);

 private:
  std::array<QLabel*, 4> values_{};
};

}  // namespace koravo
