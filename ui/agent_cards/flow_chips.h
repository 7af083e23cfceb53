// The invitees of an event draft, one chip per line: each name with its avatar, then the names that have
// no address as dimmed outlined chips followed by the note that says so.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace koravo {

class CardText;
class RoundedBox;

// A name with its avatar on a capsule; a missing invitee's is clear, outlined and dimmed.
RoundedBox* inviteeChip(const std::string& avatarName, const std::string& label, bool missing, QWidget* parent);
// A missing invitee's chip followed by the note.
QWidget* missingInviteeRow(const std::string& name, const std::string& note, QWidget* parent);

class FlowChips : public QWidget {
  Q_OBJECT
 public:
  FlowChips(const std::vector<std::string>& invitees, const std::vector<std::string>& missing,
            const std::string& missingNote, QWidget* parent = nullptr);

  const std::vector<RoundedBox*>& chips() const { return chips_; }  // invitees first, then missing
  const std::vector<CardText*>& notes() const { return notes_; }

 private:
  std::vector<RoundedBox*> chips_;
  std::vector<CardText*> notes_;
};

}  // namespace koravo
