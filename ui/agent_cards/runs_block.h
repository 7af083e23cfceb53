// The list of CI workflow runs on an agent card.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/support/clock.h"

#include <QWidget>

#include <vector>

namespace koravo {

class CardList;

// The list of CI workflow runs: status icon, title, workflow, branch and age, and the status label. Runs
// neither highlight nor open.
class RunsBlock : public QWidget {
  Q_OBJECT
 public:
  RunsBlock(const Clock& clock, const std::vector<AgentBlock::RunRow>& rows, QWidget* parent = nullptr);

  CardList* list() const { return list_; }

 private:
  CardList* list_ = nullptr;
};

}  // namespace koravo
