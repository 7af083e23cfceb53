// The list of pull requests on an agent card: state icon (or a spinner while that one opens), title,
// repository, author and age, and the checks mark; hovering highlights a row and a tap asks to open it.
#pragma once

#include "KoravoCore/agent/agent_block.h"
#include "KoravoCore/support/clock.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo {

class CardList;
class CometSpinner;

class PRsBlock : public QWidget {
  Q_OBJECT
 public:
  using OnOpen = std::function<void(const std::string& id)>;

  PRsBlock(Scheduler& scheduler, const std::vector<AgentBlock::PRRow>& rows, OnOpen onOpen,
           std::optional<std::string> opening, QWidget* parent = nullptr);

  CardList* list() const { return list_; }
  CometSpinner* openingSpinner() const { return spinner_; }

 private:
  CardList* list_ = nullptr;
  CometSpinner* spinner_ = nullptr;
};

}  // namespace koravo
