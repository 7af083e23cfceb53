// A text field of another application as the accessibility bus would show it, with switches for the
// ways real fields misbehave (not settable, writes ignored or altered, offsets or texts that lie).
#pragma once

#include "KoravoCore/text/utf8.h"
#include "platform/ports/accessible_text_port.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace koravo::fake {

class FakeAccessibleText final : public AccessibleTextPort {
 public:
  struct Field : Element {
    pid_t pid = 0;
    std::optional<std::string> value = std::string();
    std::optional<Range> selection = Range{0, 0};
    // Reported instead of the text at the selection, for fields that lie about it.
    std::optional<std::string> reportedSelectedText;
    bool settable = true;
    ErrorCode settableError = 0;
    ErrorCode setError = 0;
    ErrorCode rangeError = 0;
    // What happens on a write: applied as asked, ignored, or replaced by this value.
    enum class Behaviour { Apply, Ignore, Mangle } behaviour = Behaviour::Apply;
    std::string mangled;
    // A field that selects something else than it was asked to.
    std::optional<Range> rangeLie;
    int writes = 0;
    std::vector<Range> rangeWrites;
    // Runs before every read of the value (a user typing while the edit runs).
    std::function<void(Field&)> beforeRead;
  };

  bool trusted = true;
  // Processes that never joined the bus (started before it was switched on).
  std::set<pid_t> offBus;

  std::shared_ptr<Field> addField(pid_t pid, std::string value = {}, Range selection = {0, 0}) {
    auto f = std::make_shared<Field>();
    f->pid = pid;
    f->value = std::move(value);
    f->selection = selection;
    fields_[pid] = f;
    return f;
  }
  // The process shows no focused field any more.
  void removeField(pid_t pid) { fields_.erase(pid); }

  bool isTrusted() override { return trusted; }
  ElementPtr focusedElement(pid_t pid) override {
    auto it = fields_.find(pid);
    return it == fields_.end() ? nullptr : it->second;
  }
  std::optional<std::string> copyStringAttribute(Attribute a, const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return std::nullopt;
    if (a == Attribute::Value) {
      if (f->beforeRead) f->beforeRead(*f);
      return f->value;
    }
    if (f->reportedSelectedText) return f->reportedSelectedText;
    if (!f->value || !f->selection) return std::nullopt;
    const std::u16string v = text::toUtf16(*f->value);
    const Range r = *f->selection;
    if (r.location < 0 || r.length < 0 || r.location > static_cast<long>(v.size()) ||
        r.length > static_cast<long>(v.size()) - r.location) {
      return std::nullopt;
    }
    return text::fromUtf16(v.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)));
  }
  std::optional<Range> selectedRange(const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    return f ? f->selection : std::nullopt;
  }
  Settable isSelectedTextSettable(const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return {kErrorNoElement, false};
    return {f->settableError, f->settable};
  }
  ErrorCode setSelectedText(const ElementPtr& e, std::string_view text) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return kErrorNoElement;
    ++f->writes;
    if (f->setError != 0) return f->setError;
    switch (f->behaviour) {
      case Field::Behaviour::Ignore: break;
      case Field::Behaviour::Mangle: f->value = f->mangled; break;
      case Field::Behaviour::Apply: {
        std::u16string v = text::toUtf16(f->value.value_or(""));
        Range r = f->selection.value_or(Range{static_cast<long>(v.size()), 0});
        if (r.location < 0 || r.length < 0 || r.location > static_cast<long>(v.size()) ||
            r.length > static_cast<long>(v.size()) - r.location) {
          r = Range{static_cast<long>(v.size()), 0};
        }
        const std::u16string t = text::toUtf16(text);
        v.replace(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length), t);
        f->value = text::fromUtf16(v);
        f->selection = Range{r.location + static_cast<long>(t.size()), 0};
        break;
      }
    }
    return 0;
  }
  ErrorCode setSelectedRange(const ElementPtr& e, Range range) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return kErrorNoElement;
    f->rangeWrites.push_back(range);
    if (f->rangeError != 0) return f->rangeError;
    const long size = static_cast<long>(text::utf16Length(f->value.value_or("")));
    if (range.location < 0 || range.length < 0 || range.location > size || range.length > size - range.location) {
      return kErrorOutOfRange;
    }
    f->selection = f->rangeLie.value_or(range);
    return 0;
  }
  bool isSameElement(const ElementPtr& a, const ElementPtr& b) override { return a && a == b; }
  bool hasJoinedBus(pid_t pid) override { return offBus.count(pid) == 0; }

 private:
  std::map<pid_t, std::shared_ptr<Field>> fields_;
};

}  // namespace koravo::fake
