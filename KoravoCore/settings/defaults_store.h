// The typed defaults store: one JSON document per domain under the defaults folder. Values keep their
// type; every change is written atomically (temp file + fsync + rename), at once or on the store's
// writer thread. Safe to use from any thread.
#pragma once

#include "KoravoCore/settings/defaults_value.h"
#include "KoravoCore/support/clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace koravo {

class SerialQueue;

class DefaultsStore {
 public:
  using Values = DefaultsValue::Dictionary;
  // The largest document read or written: thousands of dictionary entries take a few megabytes. A larger
  // file is unreadable, set aside unread.
  static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

  // The store of `domain` in `directory`, shared by every caller in the process, so two parts of the
  // program never overwrite each other's keys. None when the domain cannot name a file.
  static std::shared_ptr<DefaultsStore> forDomain(std::string_view domain,
                                                  const std::filesystem::path& directory);
  static std::shared_ptr<DefaultsStore> forDomain(std::string_view domain);

  static bool isValidDomainName(std::string_view domain);

  const std::string& domain() const { return domain_; }
  const std::filesystem::path& filePath() const { return file_; }

  // The stored value, of whatever type it has.
  std::optional<DefaultsValue> object(std::string_view key) const;
  bool contains(std::string_view key) const;
  // Every key and value of the domain.
  Values values() const;

  // The platform store's coercing readers:
  // a boolean as is, a number is true when not 0, a string when it is "YES" or "true" (any letter
  // case) or a non-zero integer; anything else, or no value, is false.
  bool boolValue(std::string_view key) const;
  // An integer as is, a real truncated, a boolean as 0 or 1, a string holding an integer; else 0.
  std::int64_t integerValue(std::string_view key) const;
  // A string as is, a number in its decimal text; anything else is none.
  std::optional<std::string> stringValue(std::string_view key) const;
  // Only values of these exact types.
  std::optional<DefaultsValue::Data> dataValue(std::string_view key) const;
  std::optional<DefaultsValue::Array> arrayValue(std::string_view key) const;

  // Both change the value at once and save the domain; false when it could not be saved (the new
  // value is kept in memory and the failure is logged) or a hold keeps it for the write after the hold.
  // A key or string that is not UTF-8 is refused and not kept. A value the same as the one held now (a
  // pending one included) is no change: nothing is written, and set says whether that value is on disk.
  bool set(std::string_view key, DefaultsValue value);
  bool remove(std::string_view key);

  // Changes the value at once, as set does, but writes the domain on the store's writer thread, so
  // the caller never waits for the disk; several changes in a row are written together. False only
  // for text that is not UTF-8 (refused, not kept); a failed write is logged.
  bool setInBackground(std::string_view key, DefaultsValue value);
  // Removes the value at once, as remove does, and writes the domain as setInBackground does.
  void removeInBackground(std::string_view key);
  // Puts back the value a failed write's change replaced (the change taken back): kept at once, but it
  // starts no write of its own; the retry that failure asked for, the next change or the quit writes it.
  // False only for text that is not UTF-8.
  bool putBack(std::string_view key, DefaultsValue value);
  // A key that only remembers what a window last showed (a tab): its changes are written with the others,
  // but on their own they are never unsaved (not in hasUnsavedChanges, unsavedKeys or what the observer
  // is told) and ask for no retry.
  void setViewStateKey(std::string_view key);
  // Runs `done` once every change made before the call has been written or its write has failed, with
  // whether all of them are on disk: at once on the calling thread when nothing is waiting, else on the
  // thread that wrote them (the writer, or one that called set or remove).
  void whenSaved(std::function<void(bool saved)> done);

  // While a copy of a hold lives the store starts no write; the last copy to go releases it. Changes made
  // meanwhile are kept and written after.
  class WriteHold {
   public:
    WriteHold() = default;
    explicit operator bool() const { return token_ != nullptr; }

   private:
    friend class DefaultsStore;
    struct Token;
    explicit WriteHold(std::shared_ptr<Token> token) : token_(std::move(token)) {}
    std::shared_ptr<Token> token_;
  };
  // As whenSaved, for a caller that takes its change back when it was not saved: `done` is then handed a
  // hold, taken before any later write could start, so no write carries the change until it is taken back.
  // Returns the count of changes it waits for; `done` is told how many the write that answered it covered
  // (the document it wrote holds the values as they were after that many), so a caller that stores one
  // key again and again knows which of its values reached the disk.
  std::uint64_t whenSavedOrHeld(std::function<void(bool saved, WriteHold hold, std::uint64_t through)> done);

  // As whenSavedOrHeld, for a caller whose changes stay after a failed write: `done` is told by the first
  // write that ends after this call and covers every change made so far (a retry, or one for a later
  // change), or at once when everything is on disk. Never hands a hold.
  std::uint64_t whenWrittenAgain(std::function<void(bool saved, std::uint64_t through)> done);

  // Changes that no write has put on disk yet: a write failed and none has succeeded since. Those of view
  // state keys alone are not.
  bool hasUnsavedChanges() const;
  // The keys of those changes, in key order.
  std::vector<std::string> unsavedKeys() const;
  // A failed write leaves its changes pending: the store asks to be woken `delay` from now (longer after
  // each failure in a row), on the thread that wrote, and is then tried again by retryUnsavedChanges.
  using RetryRequest = std::function<void(Duration delay)>;
  void setRetryRequest(RetryRequest request);
  // Queues a write of what is not on disk yet; nothing when all is.
  void retryUnsavedChanges();
  // Writes what is not on disk yet (view state too) on the calling thread, after any write under way; true
  // when nothing unsaved is left. For the end, when nothing may be left to the writer thread.
  bool writeUnsavedNow();
  // Told, on the thread that wrote, whenever a write leaves changes unsaved or puts them all on disk.
  void setUnsavedObserver(std::function<void(bool unsaved)> observer);
  // The first retry's wait, doubled after each failure in a row up to the last.
  static constexpr Duration kFirstRetryDelay = std::chrono::seconds(1);
  static constexpr Duration kLongestRetryDelay = std::chrono::seconds(8);

  // Puts one whole document at `file`; the error of the failed step, or none.
  using FileWriter = std::function<std::error_code(const std::filesystem::path& file, std::string_view bytes)>;
  // Replaces how documents reach the disk (AtomicFile::write), for a test's writer that fails or waits on
  // demand.
  void setFileWriter(FileWriter writer);

  // Writes what is not on disk yet before the store goes (a failed write's changes included).
  ~DefaultsStore();
  DefaultsStore(const DefaultsStore&) = delete;
  DefaultsStore& operator=(const DefaultsStore&) = delete;

 private:
  DefaultsStore(std::string domain, std::filesystem::path file);
  void load();
  enum class Change { refused, none, made };
  // Records a change of `key`: refused when the value cannot be stored, none when it is the value held now
  // (or there is nothing to remove). Needs `mutex_`.
  Change changeLocked(std::string_view key, std::optional<DefaultsValue> value);
  // Some change other than of a view state key is not on disk. Needs `mutex_`.
  bool unsavedLocked() const;
  // Writes every change made so far, then tells the waiters it answered; false when the file could not be
  // written, or was not tried under a hold.
  bool writeChanges();
  // A waiter's turn, told once the write lock is let go.
  using Done = std::function<void(bool saved, WriteHold hold, std::uint64_t through)>;
  struct Answer {
    Done done;
    bool saved = false;
    WriteHold hold;
    std::uint64_t through = 0;
  };
  // `replaced`: the file the write replaced, held open for the caller to close; `ended`: it was tried
  // (not skipped under a hold, nor with nothing to write).
  bool writeDocument(std::vector<Answer>& answers, int& replaced, bool& ended);
  std::uint64_t addWaiter(bool holds, bool afterNextWrite, Done done);
  // After a write was tried: asks for a retry when changes are left unsaved, tells the observer of a change.
  void afterWrite();
  // A new hold. Needs `mutex_`.
  WriteHold holdLocked();
  void releaseHold();
  // Queues a write when changes wait for one (`unsavedToo`: or a failed write left some) and nothing stops
  // it; what a failed write left waits for a retry, or a hold's end would try it again at once. Needs `mutex_`.
  void queueWriteLocked(bool unsavedToo = false);

  const std::string domain_;
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Values values_;
  // Set when the file on disk could not be read (whole or in part) and could not be kept aside: then it is never
  // replaced, so nothing the user stored is lost to a write.
  bool protectFile_ = false;
  // Keys changed since the last write took its copy, the count of changes, and how many of them the
  // finished writes covered. Guarded by `mutex_`.
  std::set<std::string, std::less<>> changedKeys_;
  std::uint64_t changes_ = 0;
  std::uint64_t written_ = 0;
  // Every write puts the whole document down, so one that succeeded holds all the changes it covered.
  std::uint64_t savedThrough_ = 0;
  // The count of changes as of each key's last change, so the keys not on disk can be named.
  std::map<std::string, std::uint64_t, std::less<>> lastChangeOf_;
  std::set<std::string, std::less<>> viewStateKeys_;
  bool writeQueued_ = false;
  // Who waits for which count of changes to be written, in the order they asked, and the holds taken.
  // Guarded by `mutex_`.
  struct Waiter {
    std::uint64_t target = 0;
    bool holds = false;
    Done done;
  };
  std::vector<Waiter> waiters_;
  int holds_ = 0;
  // What a hold's token reaches its store by; cut when the store goes first.
  struct HoldLink {
    std::mutex mutex;
    DefaultsStore* store = nullptr;
  };
  std::shared_ptr<HoldLink> holdLink_;
  // One write at a time; it guards `memberTexts_`, each key's text in the document, so a write only
  // encodes the values that changed.
  std::mutex writeMutex_;
  struct MemberText {
    std::string text;
    // For data, the bytes behind the text: the next text of the key keeps the letters of what stayed.
    std::shared_ptr<const DefaultsValue::Data> data;
  };
  std::map<std::string, MemberText, std::less<>> memberTexts_;
  // The whole document of the last write, kept so the next does not take fresh memory for megabytes.
  std::string document_;
  // Guarded by `writeMutex_`; none for AtomicFile::write.
  FileWriter fileWriter_;
  // A failed write was logged and none has succeeded since. Guarded by `writeMutex_`.
  bool failureLogged_ = false;
  // A write failed and its temporary copy may still be there. Guarded by `writeMutex_`.
  bool leftoverPossible_ = false;
  RetryRequest retryRequest_;
  std::function<void(bool)> unsavedObserver_;
  // What the observer was last told, and the wait before the next retry. Guarded by `mutex_`.
  bool toldUnsaved_ = false;
  Duration retryDelay_ = kFirstRetryDelay;
  // Made on the first background write; destroyed first, so pending writes still find the store.
  std::unique_ptr<SerialQueue> writer_;
};

}  // namespace koravo
