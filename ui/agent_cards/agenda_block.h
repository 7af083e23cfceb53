// The events of one or more days: a row per event with its times, a bar, the title, a tag pill and the
// place; a day header when several days are listed.
#pragma once

#include "KoravoCore/agent/agent_block.h"

#include <QWidget>

#include <vector>

namespace koravo {

class CardText;
class RoundedBox;
class TagPill;

class AgendaRow : public QWidget {
  Q_OBJECT
 public:
  explicit AgendaRow(const AgentBlock::AgendaItem& item, QWidget* parent = nullptr);

  Uuid id() const { return id_; }
  CardText* startTime() const { return start_; }
  CardText* endTime() const { return end_; }
  QWidget* timeColumn() const { return timeColumn_; }
  RoundedBox* card() const { return card_; }
  RoundedBox* bar() const { return bar_; }
  CardText* title() const { return title_; }
  TagPill* tag() const { return tag_; }             // null without a tag
  CardText* location() const { return location_; }  // null without a place

 private:
  Uuid id_;
  QWidget* timeColumn_;
  CardText* start_;
  CardText* end_;
  RoundedBox* card_;
  RoundedBox* bar_;
  CardText* title_;
  TagPill* tag_ = nullptr;
  CardText* location_ = nullptr;
};

class AgendaBlock : public QWidget {
  Q_OBJECT
 public:
  explicit AgendaBlock(const std::vector<AgentBlock::AgendaDay>& days, QWidget* parent = nullptr);

  CardText* emptyText() const { return empty_; }  // null when some day has an event
  std::vector<CardText*> dayHeaders() const { return headers_; }
  std::vector<AgendaRow*> rows() const { return rows_; }

 private:
  CardText* empty_ = nullptr;
  std::vector<CardText*> headers_;
  std::vector<AgendaRow*> rows_;
};

}  // namespace koravo
