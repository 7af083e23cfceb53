/*
 * Reads the person notes through a background call and keeps the result under a mutex until it is
 * marked stale, so later requests get a copy without touching the disk.
 */
#include "app/agent/workspace_people.h"

#include "KoravoCore/i18n/strings.h"
#include "app/speech/background_call.h"

namespace koravo {

WorkspacePeople::WorkspacePeople(std::filesystem::path home, QObject* parent)
    : QObject(parent), workspace_(std::move(home) / "workspace") {}

std::string WorkspacePeople::displayName() const { return localized("ワークスペースの人物ノート"); }

bool WorkspacePeople::isAvailable() const {
  std::error_code ec;
  return std::filesystem::is_directory(workspace_ / "71_people", ec);
}

void WorkspacePeople::markStale() {
  std::lock_guard lock(mutex_);
  loaded_.reset();
}

QCoro::Task<PeopleDirectory> WorkspacePeople::directory() {
  {
    // Scoped so that the mutex is released before the co_await below; a suspended coroutine must
    // not hold it.
    std::lock_guard lock(mutex_);
    if (loaded_) co_return *loaded_;
  }
  BackgroundCall<PeopleDirectory> reading(this, [workspace = workspace_] { return PeopleDirectory::load(workspace); });
  PeopleDirectory directory = co_await reading;
  {
    std::lock_guard lock(mutex_);
    loaded_ = directory;
  }
  co_return directory;
}

}  // namespace koravo
