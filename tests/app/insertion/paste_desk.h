// The desktop as a paste service sees it, all fakes, with virtual time and a service over them: one per
// test, or one per case of a table.
#pragma once

#include "app/insertion/paste_service.h"
#include "platform/fake/fake_accessible_text.h"
#include "platform/fake/fake_front_app.h"
#include "platform/fake/fake_paste_clipboard.h"
#include "platform/fake/fake_paste_keyboard.h"
#include "tests/support/manual_scheduler.h"

#include <string>
#include <vector>

namespace koravo::test {

struct PasteDesk {
  fake::FakeFrontApp front;
  fake::FakeAccessibleText ax;
  fake::FakePasteKeyboard keyboard;
  fake::FakePasteClipboard clipboard;
  ManualScheduler scheduler;
  std::vector<std::string> logLines;
  PasteService service{front, ax, keyboard, clipboard, scheduler,
                       [this](PasteService::LogLevel, const std::string& line) { logLines.push_back(line); }};
};

}  // namespace koravo::test
