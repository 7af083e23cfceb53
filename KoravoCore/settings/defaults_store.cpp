#include "KoravoCore/settings/defaults_store.h"
#include "KoravoCore/support/atomic_file.h"
#include "KoravoCore/support/bounded_json.h"
#include "KoravoCore/support/kept_aside.h"
#include "KoravoCore/support/private_folders.h"
#include "KoravoCore/support/regular_file.h"
#include "KoravoCore/support/serial_queue.h"

#include "KoravoCore/log/debug_log.h"
#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/text/ascii_case.h"
#include "KoravoCore/text/utf8.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <source_location>
#include <sstream>
#include <utility>
#include <vector>

namespace koravo {
namespace {

std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::string numberText(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

// JSON holds only UTF-8 text: a value with other bytes in a string could never be saved.
bool isStorable(const DefaultsValue& value) {
  if (const auto* s = value.asString()) return text::isValidUtf8(*s);
  if (const auto* array = value.asArray()) {
    for (const auto& item : *array) {
      if (!isStorable(item)) return false;
    }
  }
  if (const auto* dictionary = value.asDictionary()) {
    for (const auto& [key, item] : *dictionary) {
      if (!text::isValidUtf8(key) || !isStorable(item)) return false;
    }
  }
  return true;
}

// The same value in the same stored form: of one type (1 is not 1.0), and reals alike to the bit (-0.0 is
// not 0.0), arrays and dictionaries member by member.
bool sameStoredValue(const DefaultsValue& a, const DefaultsValue& b) {
  if (a.type() != b.type()) return false;
  if (const auto* real = a.asReal()) return std::bit_cast<std::uint64_t>(*real) == std::bit_cast<std::uint64_t>(*b.asReal());
  if (const auto* array = a.asArray()) {
    const auto& other = *b.asArray();
    return std::equal(array->begin(), array->end(), other.begin(), other.end(), sameStoredValue);
  }
  if (const auto* dictionary = a.asDictionary()) {
    const auto& other = *b.asDictionary();
    return std::equal(dictionary->begin(), dictionary->end(), other.begin(), other.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && sameStoredValue(x.second, y.second); });
  }
  return a == b;
}

// How many leading bytes two byte strings share.
std::size_t sharedPrefix(const DefaultsValue::Data& a, const DefaultsValue::Data& b) {
  const std::size_t size = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= size && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < size && a[i] == b[i]) ++i;
  return i;
}

// Room to grow, so text that grows a little with each write is not moved to fresh memory each time.
void reserveWithRoom(std::string& text, std::size_t size) {
  if (text.capacity() < size) text.reserve(size + size / 8);
}

// The member's text as the document's two-space indented form writes it, over what it was. Data, the bulk
// of the document, is written directly: base64 never needs escaping, and the letters of the bytes that
// stayed from the last text of the key are kept.
void makeMemberText(const std::string& key, const DefaultsValue& value, std::string& text,
                    std::shared_ptr<const DefaultsValue::Data>& textData) {
  if (auto data = value.sharedData()) {
    const std::string head = "  " + nlohmann::json(key).dump() + ": {\n    \"data\": \"";
    std::size_t kept = 0;
    if (textData && text.starts_with(head)) kept = sharedPrefix(*textData, *data) / 3 * 3;
    reserveWithRoom(text, head.size() + (data->size() + 2) / 3 * 4 + 6);
    text.resize(head.size() + kept / 3 * 4);
    text.replace(0, head.size(), head);
    appendBase64(text, data->data() + kept, data->size() - kept);
    text += "\"\n  }";
    textData = std::move(data);
    return;
  }
  const std::string object = nlohmann::json{{key, value.toJson()}}.dump(2);
  // "{\n" + member + "\n}"
  text = object.substr(2, object.size() - 4);
  textData = nullptr;
}

}  // namespace

bool DefaultsStore::isValidDomainName(std::string_view domain) {
  if (domain.empty() || domain.size() > 200 || domain.front() == '.') return false;
  for (char c : domain) {
    if (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::shared_ptr<DefaultsStore> DefaultsStore::forDomain(std::string_view domain) {
  return forDomain(domain, defaultsDirectory());
}

std::shared_ptr<DefaultsStore> DefaultsStore::forDomain(std::string_view domain,
                                                        const std::filesystem::path& directory) {
  if (!isValidDomainName(domain)) return nullptr;
  std::error_code error;
  auto file = std::filesystem::absolute(directory, error);
  if (error) file = directory;
  file = (file / (std::string(domain) + ".json")).lexically_normal();

  static std::mutex registryMutex;
  static std::map<std::string, std::weak_ptr<DefaultsStore>> registry;
  std::lock_guard lock(registryMutex);
  auto& slot = registry[file.string()];
  if (auto existing = slot.lock()) return existing;
  std::shared_ptr<DefaultsStore> store(new DefaultsStore(std::string(domain), file));
  store->load();
  slot = store;
  return store;
}

struct DefaultsStore::WriteHold::Token {
  explicit Token(std::shared_ptr<HoldLink> link) : link(std::move(link)) {}
  ~Token() {
    std::lock_guard lock(link->mutex);
    if (link->store) link->store->releaseHold();
  }
  std::shared_ptr<HoldLink> link;
};

DefaultsStore::DefaultsStore(std::string domain, std::filesystem::path file)
    : domain_(std::move(domain)), file_(std::move(file)), holdLink_(std::make_shared<HoldLink>()) {
  holdLink_->store = this;
}

DefaultsStore::~DefaultsStore() {
  {
    std::lock_guard lock(holdLink_->mutex);
    holdLink_->store = nullptr;
  }
  {
    // What was set stays set: a write held back when the store goes is made now.
    std::lock_guard lock(mutex_);
    holds_ = 0;
  }
  writer_.reset();
  bool heldBack = false;
  {
    std::lock_guard lock(mutex_);
    retryRequest_ = nullptr;
    unsavedObserver_ = nullptr;
    // A change whose write failed is as unwritten as one never tried.
    heldBack = savedThrough_ < changes_;
  }
  if (heldBack) writeChanges();
}

void DefaultsStore::load() {
  // A write cut short (the process killed) leaves its temporary copy; nothing else will.
  AtomicFile::removeLeftovers(file_);
  const FileContents read = readRegularFile(file_, kMaxFileBytes);
  if (read.error == FileReadError::missing) return;
  if (!read.ok()) {
    // Could not read it: move it out of the way, or never write over it.
    if (auto aside = keepFileAside(file_, KeepAside::move)) {
      debugLog("[Settings] 設定ファイルを読めなかったので退避した: " + aside->string());
    } else {
      protectFile_ = true;
      debugLog("[Settings] 設定ファイルを読めず、退避もできない。上書きしない: " + file_.string());
    }
    return;
  }
  const std::string& text = read.bytes;

  // Too deep a document is as unreadable as a broken one: decoding it would overflow the stack.
  auto json = parseBoundedJson(text);
  bool complete = json.is_object();
  if (json.is_object()) {
    for (const auto& [key, stored] : json.items()) {
      if (auto value = DefaultsValue::fromJson(stored)) {
        values_.emplace(key, std::move(*value));
      } else {
        complete = false;
      }
    }
  }
  for (const auto& entry : values_) changedKeys_.insert(entry.first);
  if (!complete) {
    // The first save would drop what could not be decoded: the file as it is keeps a second name beside
    // it, unless an earlier start kept these very bytes already.
    if (auto aside = keepFileAside(file_, KeepAside::link)) {
      debugLog("[Settings] 設定ファイルの一部を読めなかった。元のファイルを残した: " + aside->string());
    } else {
      protectFile_ = true;
      debugLog("[Settings] 設定ファイルの一部を読めず、控えも作れない。上書きしない: " + file_.string());
    }
  }
}

bool DefaultsStore::writeChanges() {
  std::vector<Answer> answers;
  int replaced = -1;
  bool ended = false;
  const bool result = writeDocument(answers, replaced, ended);
  // Before the waiters hear, so whoever they tell finds the retry asked for and the state told.
  if (ended) afterWrite();
  for (auto& answer : answers) answer.done(answer.saved, std::move(answer.hold), answer.through);
  // Its blocks are freed now, after the waiters heard: for a file of a megabyte that is as long as the
  // fsync, and nobody waits on it.
  if (replaced >= 0) close(replaced);
  return result;
}

void DefaultsStore::afterWrite() {
  RetryRequest retry;
  std::function<void(bool)> observer;
  Duration delay{};
  bool unsaved = false;
  {
    std::lock_guard lock(mutex_);
    unsaved = unsavedLocked();
    if (unsaved) {
      retry = retryRequest_;
      delay = retryDelay_;
      retryDelay_ = std::min<Duration>(retryDelay_ * 2, kLongestRetryDelay);
    } else {
      retryDelay_ = kFirstRetryDelay;
    }
    if (unsaved != toldUnsaved_) {
      toldUnsaved_ = unsaved;
      observer = unsavedObserver_;
    }
  }
  if (observer) observer(unsaved);
  if (retry) retry(delay);
}

bool DefaultsStore::writeDocument(std::vector<Answer>& answers, int& replaced, bool& ended) {
  std::lock_guard writing(writeMutex_);
  std::vector<std::pair<std::string, std::optional<DefaultsValue>>> changed;
  std::uint64_t covered = 0;
  bool protect = false;
  {
    std::lock_guard lock(mutex_);
    writeQueued_ = false;
    // The owner of a change that was not saved takes it back first; the release queues the write again.
    if (holds_ > 0) return false;
    // Another write already took every change, and put them on disk.
    if (written_ == changes_ && changedKeys_.empty() && savedThrough_ >= written_) return true;
    covered = changes_;
    protect = protectFile_;
    for (const auto& key : changedKeys_) {
      const auto it = values_.find(key);
      changed.emplace_back(key, it == values_.end() ? std::nullopt : std::optional(it->second));
    }
    changedKeys_.clear();
  }
  const auto finish = [&](bool saved) {
    std::lock_guard lock(mutex_);
    written_ = std::max(written_, covered);
    if (saved) savedThrough_ = std::max(savedThrough_, covered);
    ended = true;
    // Holds are taken here, before the next write can look for them.
    std::erase_if(waiters_, [&](Waiter& waiter) {
      if (waiter.target > written_) return false;
      const bool all = savedThrough_ >= waiter.target;
      answers.push_back({std::move(waiter.done), all, !all && waiter.holds ? holdLocked() : WriteHold(), covered});
      return true;
    });
    return saved;
  };
  // A failure is said once: the writes after it that fail too (a change taken back, the next keys) add no
  // line until one succeeds again.
  const auto fail = [&](const std::string& line, std::source_location where = std::source_location::current()) {
    if (!failureLogged_) debugLog(line, where);
    failureLogged_ = true;
    return finish(false);
  };
  for (auto& [key, value] : changed) {
    if (value) {
      auto& member = memberTexts_[key];
      makeMemberText(key, *value, member.text, member.data);
    } else {
      memberTexts_.erase(key);
    }
  }
  if (protect) return fail("[Settings] 読めなかった設定ファイルを守るため保存しなかった: " + file_.string());
  // The same bytes as the whole document written with a two-space indent.
  std::string& bytes = document_;
  if (memberTexts_.empty()) {
    bytes = "{}\n";
  } else {
    std::size_t size = 4;
    for (const auto& entry : memberTexts_) size += entry.second.text.size() + 2;
    reserveWithRoom(bytes, size);
    bytes = "{\n";
    for (auto it = memberTexts_.begin(); it != memberTexts_.end(); ++it) {
      if (it != memberTexts_.begin()) bytes += ",\n";
      bytes += it->second.text;
    }
    bytes += "\n}\n";
  }

  // A document the next start would refuse to read is not written over the last one it can.
  if (bytes.size() > kMaxFileBytes) return fail("[Settings] 設定が大きすぎて保存しなかった: " + file_.string());
  const auto folder = file_.parent_path();
  if (!makePrivateFolders(folder)) {
    return fail("[Settings] 設定フォルダを作れなかった: " + folder.string() + ": " + std::strerror(errno));
  }
  // A failed write may have left its copy too (its removal failing as well): on a small disk that copy
  // alone would make every later write fail.
  if (leftoverPossible_) leftoverPossible_ = !AtomicFile::removeLeftovers(file_);
  // Held open, the file the rename replaces is not freed by the rename.
  replaced = open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (const auto error = fileWriter_ ? fileWriter_(file_, bytes) : AtomicFile::write(file_, bytes)) {
    leftoverPossible_ = true;
    return fail("[Settings] 設定を保存できなかった: " + file_.string() + ": " + error.message());
  }
  if (failureLogged_) debugLog("[Settings] 設定をまた保存できた: " + file_.string());
  failureLogged_ = false;
  return finish(true);
}

void DefaultsStore::setFileWriter(FileWriter writer) {
  std::lock_guard writing(writeMutex_);
  fileWriter_ = std::move(writer);
}

std::optional<DefaultsValue> DefaultsStore::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool DefaultsStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.find(key) != values_.end();
}

DefaultsStore::Values DefaultsStore::values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool DefaultsStore::boolValue(std::string_view key) const {
  const auto value = object(key);
  if (!value) return false;
  if (auto b = value->asBool()) return *b;
  if (auto i = value->asInteger()) return *i != 0;
  if (auto r = value->asReal()) return *r != 0;
  if (auto s = value->asString()) {
    const auto lower = text::asciiLowercased(*s);
    if (lower == "yes" || lower == "true") return true;
    const auto number = parseInteger(*s);
    return number && *number != 0;
  }
  return false;
}

std::int64_t DefaultsStore::integerValue(std::string_view key) const {
  const auto value = object(key);
  if (!value) return 0;
  if (auto i = value->asInteger()) return *i;
  if (auto r = value->asReal()) {
    if (!std::isfinite(*r) || *r >= 9.2e18 || *r <= -9.2e18) return 0;
    return static_cast<std::int64_t>(*r);
  }
  if (auto b = value->asBool()) return *b ? 1 : 0;
  if (auto s = value->asString()) return parseInteger(*s).value_or(0);
  return 0;
}

std::optional<std::string> DefaultsStore::stringValue(std::string_view key) const {
  const auto value = object(key);
  if (!value) return std::nullopt;
  if (auto s = value->asString()) return *s;
  if (auto i = value->asInteger()) return std::to_string(*i);
  if (auto r = value->asReal()) return numberText(*r);
  return std::nullopt;
}

std::optional<DefaultsValue::Data> DefaultsStore::dataValue(std::string_view key) const {
  const auto value = object(key);
  if (value && value->asData()) return *value->asData();
  return std::nullopt;
}

std::optional<DefaultsValue::Array> DefaultsStore::arrayValue(std::string_view key) const {
  const auto value = object(key);
  if (value && value->asArray()) return *value->asArray();
  return std::nullopt;
}

DefaultsStore::Change DefaultsStore::changeLocked(std::string_view key, std::optional<DefaultsValue> value) {
  if (value && (!text::isValidUtf8(key) || !isStorable(*value))) {
    debugLog("[Settings] UTF-8 でない文字列は保存できない: " + std::string(text::isValidUtf8(key) ? key : "?"));
    return Change::refused;
  }
  auto it = values_.find(key);
  if (!value) {
    if (it == values_.end()) return Change::none;
    values_.erase(it);
  } else if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(*value));
  } else if (sameStoredValue(it->second, *value)) {
    return Change::none;
  } else {
    it->second = std::move(*value);
  }
  changedKeys_.emplace(key);
  ++changes_;
  if (const auto last = lastChangeOf_.find(key); last != lastChangeOf_.end()) {
    last->second = changes_;
  } else {
    lastChangeOf_.emplace(std::string(key), changes_);
  }
  return Change::made;
}

bool DefaultsStore::set(std::string_view key, DefaultsValue value) {
  {
    std::lock_guard lock(mutex_);
    switch (changeLocked(key, std::move(value))) {
      case Change::refused: return false;
      case Change::none: {
        // On disk unless its last change is not, a view state key's too.
        const auto last = lastChangeOf_.find(key);
        return last == lastChangeOf_.end() || last->second <= savedThrough_;
      }
      case Change::made: break;
    }
  }
  return writeChanges();
}

bool DefaultsStore::remove(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    if (changeLocked(key, std::nullopt) != Change::made) return true;
  }
  return writeChanges();
}

bool DefaultsStore::setInBackground(std::string_view key, DefaultsValue value) {
  std::lock_guard lock(mutex_);
  const Change change = changeLocked(key, std::move(value));
  if (change == Change::made) queueWriteLocked();
  return change != Change::refused;
}

void DefaultsStore::removeInBackground(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (changeLocked(key, std::nullopt) == Change::made) queueWriteLocked();
}

bool DefaultsStore::putBack(std::string_view key, DefaultsValue value) {
  std::lock_guard lock(mutex_);
  const bool allTried = written_ == changes_;
  const Change change = changeLocked(key, std::move(value));
  // As tried as the change it takes back: only a retry or a later change starts its write. With another
  // change still untried, that change's write carries it.
  if (change == Change::made && allTried) written_ = changes_;
  return change != Change::refused;
}

void DefaultsStore::setViewStateKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  viewStateKeys_.emplace(key);
}

bool DefaultsStore::unsavedLocked() const {
  if (savedThrough_ >= changes_) return false;
  if (viewStateKeys_.empty()) return true;
  return std::any_of(lastChangeOf_.begin(), lastChangeOf_.end(), [&](const auto& last) {
    return last.second > savedThrough_ && !viewStateKeys_.contains(last.first);
  });
}

void DefaultsStore::whenSaved(std::function<void(bool saved)> done) {
  addWaiter(false, false, [done = std::move(done)](bool saved, WriteHold, std::uint64_t) { done(saved); });
}

std::uint64_t DefaultsStore::whenSavedOrHeld(Done done) { return addWaiter(true, false, std::move(done)); }

std::uint64_t DefaultsStore::whenWrittenAgain(std::function<void(bool saved, std::uint64_t through)> done) {
  return addWaiter(false, true, [done = std::move(done)](bool saved, WriteHold, std::uint64_t through) { done(saved, through); });
}

bool DefaultsStore::hasUnsavedChanges() const {
  std::lock_guard lock(mutex_);
  return unsavedLocked();
}

std::vector<std::string> DefaultsStore::unsavedKeys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& [key, change] : lastChangeOf_) {
    if (change > savedThrough_ && !viewStateKeys_.contains(key)) keys.push_back(key);
  }
  return keys;
}

void DefaultsStore::setRetryRequest(RetryRequest request) {
  std::lock_guard lock(mutex_);
  retryRequest_ = std::move(request);
}

void DefaultsStore::setUnsavedObserver(std::function<void(bool unsaved)> observer) {
  std::lock_guard lock(mutex_);
  unsavedObserver_ = std::move(observer);
}

void DefaultsStore::retryUnsavedChanges() {
  std::lock_guard lock(mutex_);
  if (holds_ == 0) queueWriteLocked(true);
}

bool DefaultsStore::writeUnsavedNow() {
  {
    std::lock_guard lock(mutex_);
    if (savedThrough_ >= changes_) return true;
  }
  writeChanges();
  return !hasUnsavedChanges();
}

std::uint64_t DefaultsStore::addWaiter(bool holds, bool afterNextWrite, Done done) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = changes_;
  if (afterNextWrite) {
    if (savedThrough_ >= changes_) {
      lock.unlock();
      done(true, WriteHold(), target);
      return target;
    }
    // Whatever write ends next answers it, once it covers these changes.
    waiters_.push_back({changes_, false, std::move(done)});
    return target;
  }
  if (written_ == changes_) {
    const bool saved = savedThrough_ >= changes_;
    WriteHold hold = !saved && holds ? holdLocked() : WriteHold();
    lock.unlock();
    done(saved, std::move(hold), target);
    return target;
  }
  // A write that takes every change so far is queued, under way on a thread that set a value, or waits
  // for a hold to go; each answers its waiters when it ends.
  waiters_.push_back({changes_, holds, std::move(done)});
  return target;
}

DefaultsStore::WriteHold DefaultsStore::holdLocked() {
  ++holds_;
  return WriteHold(std::make_shared<WriteHold::Token>(holdLink_));
}

void DefaultsStore::releaseHold() {
  std::lock_guard lock(mutex_);
  if (holds_ > 0 && --holds_ == 0) queueWriteLocked();
}

void DefaultsStore::queueWriteLocked(bool unsavedToo) {
  // A value put back is counted as tried (its key waits in changedKeys_ all the same): it waits for the retry.
  const bool unwritten = written_ < changes_;
  if (writeQueued_ || !(unwritten || (unsavedToo && savedThrough_ < changes_))) return;
  writeQueued_ = true;
  if (!writer_) writer_ = std::make_unique<SerialQueue>("settings writer " + domain_);
  writer_->async([this] { writeChanges(); });
}

}  // namespace koravo
