// A text field of another application as the accessibility bus would show it, with switches for the
// ways real fields misbehave (not settable, writes ignored or altered).
#pragma once

#include "KoravoCore/text/utf8.h"
#include "platform/ports/accessible_text_port.h"

#include <map>

namespace koravo::fake {

class FakeAccessibleText final : public AccessibleTextPort {
 public:
  struct Field : Element {
    pid_t pid = 0;
    std::optional<std::string> value = std::string();
    std::optional<Range> selection = Range{0, 0};
    bool settable = true;
    ErrorCode settableError = 0;
    ErrorCode setError = 0;
    // What happens on a write: applied as asked, ignored, or replaced by this value.
    enum class Behaviour { Apply, Ignore, Mangle } behaviour = Behaviour::Apply;
    std::string mangled;
    int writes = 0;
  };

  bool trusted = true;

  std::shared_ptr<Field> addField(pid_t pid, std::string value = {}, Range selection = {0, 0}) {
    auto f = std::make_shared<Field>();
    f->pid = pid;
    f->value = std::move(value);
    f->selection = selection;
    fields_[pid] = f;
    return f;
  }

  bool isTrusted() override { return trusted; }
  ElementPtr focusedElement(pid_t pid) override {
    auto it = fields_.find(pid);
    return it == fields_.end() ? nullptr : it->second;
  }
  std::optional<std::string> copyStringAttribute(Attribute a, const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return std::nullopt;
    if (a == Attribute::Value) return f->value;
    if (!f->value || !f->selection) return std::nullopt;
    const std::u16string v = text::toUtf16(*f->value);
    return text::fromUtf16(v.substr(static_cast<std::size_t>(f->selection->location),
                                    static_cast<std::size_t>(f->selection->length)));
  }
  std::optional<Range> selectedRange(const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    return f ? f->selection : std::nullopt;
  }
  Settable isSelectedTextSettable(const ElementPtr& e) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return {-1, false};
    return {f->settableError, f->settable};
  }
  ErrorCode setSelectedText(const ElementPtr& e, std::string_view text) override {
    auto* f = dynamic_cast<Field*>(e.get());
    if (!f) return -1;
    ++f->writes;
    if (f->setError != 0) return f->setError;
    switch (f->behaviour) {
      case Field::Behaviour::Ignore: break;
      case Field::Behaviour::Mangle: f->value = f->mangled; break;
      case Field::Behaviour::Apply: {
        std::u16string v = text::toUtf16(f->value.value_or(""));
        Range r = f->selection.value_or(Range{static_cast<long>(v.size()), 0});
        if (r.location + r.length > static_cast<long>(v.size())) r = Range{static_cast<long>(v.size()), 0};
        const std::u16string t = text::toUtf16(text);
        v.replace(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length), t);
        f->value = text::fromUtf16(v);
        f->selection = Range{r.location + static_cast<long>(t.size()), 0};
        break;
      }
    }
    return 0;
  }

 private:
  std::map<pid_t, std::shared_ptr<Field>> fields_;
};

}  // namespace koravo::fake
