// People from the person notes in ~/workspace/71_people, read off the main thread on first use and
// after the directory was marked stale.
#pragma once

#include "app/agent/connector.h"

#include <QObject>

#include <filesystem>
#include <mutex>
#include <optional>

namespace koravo {

class WorkspacePeople final : public QObject, public PeopleSource {
  Q_OBJECT
 public:
  explicit WorkspacePeople(std::filesystem::path home, QObject* parent = nullptr);

  std::string id() const override { return "workspace"; }
  std::string displayName() const override;
  // The notes folder exists and is a folder.
  bool isAvailable() const override;

  void markStale() override;
  QCoro::Task<PeopleDirectory> directory() override;

 private:
  const std::filesystem::path workspace_;
  mutable std::mutex mutex_;
  std::optional<PeopleDirectory> loaded_;
};

}  // namespace koravo
