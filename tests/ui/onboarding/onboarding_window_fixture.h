// The first-run guide's window over the dictation fixture: the real guide, session and pages over the
// fake platform in virtual time, with helpers that read what the user sees.
#pragma once

#include "KoravoCore/settings/settings_keys.h"
#include "app/onboarding/onboarding_guide.h"
#include "app/onboarding/onboarding_session.h"
#include "app/permissions/microphone_check.h"
#include "tests/app/dictation/dictation_fixture.h"
#include "tests/support/screenshot.h"
#include "ui/onboarding/onboarding_content.h"
#include "ui/onboarding/onboarding_window.h"
#include "ui/support/focus_ring.h"

#include <QFocusFrame>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {

class OnboardingWindowTest : public DictationFixture {
 protected:
  void SetUp() override {
    DictationFixture::SetUp();
    // As on this desktop: the on-device recognizer knows US English only.
    platform.speech.supported = {"en-US"};
    microphoneHardware.scriptNextEngine([](FakeAudioEngine& engine) {
      engine.setOnStart([&engine] { engine.feed(constantBuffer(engine.inputFormat(), 480, 0.1F)); });
    });
    makeWindow();
  }
  void TearDown() override {
    window.reset();
    DictationFixture::TearDown();
  }
  void makeWindow() {
    window = std::make_unique<OnboardingWindow>(OnboardingWindow::Services{
        *settings, *preferences, *permissions, *store, microphone, *secrets, [] { return std::string("なし"); }, [] {},
        [this](const QWidget&) { return windowIsKey; }, [this] { return trayAvailable; }});
  }
  void open() {
    window->show(*controller);
    pump();
  }
  OnboardingContent& content() { return *window->content(); }
  std::string text(const char* name) {
    auto* label = content().findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text().toStdString() : "<missing " + std::string(name) + ">";
  }
  std::string title() { return content().titleLabel()->text().toStdString(); }
  bool nextEnabled() { return content().nextButton()->isEnabled(); }
  void clickNext() {
    content().nextButton()->click();
    pump();
  }
  std::optional<std::int64_t> storedStep() {
    if (!store->contains(settings_keys::onboardingStep)) return std::nullopt;
    return store->integerValue(settings_keys::onboardingStep);
  }
  // Every label text on the current page that a user can see.
  std::vector<std::string> pageTexts() {
    std::vector<std::string> texts;
    QWidget* page = content().currentPage();
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->isVisibleTo(page) && !label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    return texts;
  }
  bool pageShows(const std::string& fragment) {
    for (const std::string& t : pageTexts()) {
      if (t.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  // The ring is drawn around `control`, a little larger, and wholly inside the widget that holds it.
  bool ringSurrounds(const QWidget* control) {
    const QFocusFrame* ring = content().focusRing()->frame();
    if (ring == nullptr || !ring->isVisible() || ring->widget() != control || ring->parentWidget() == nullptr) return false;
    const QWidget* top = control->window();
    const QRect around(ring->mapTo(top, QPoint(0, 0)), ring->size());
    const QRect inside(control->mapTo(top, QPoint(0, 0)), control->size());
    return ring->parentWidget()->rect().contains(ring->geometry()) && around.contains(inside) && around != inside;
  }
  void screenshot(const std::string& name) { saveScreenshot(content(), "onboarding", name, QColor(236, 236, 236)); }

  bool windowIsKey = true;
  bool trayAvailable = true;
  // The microphone the guide's check opens, apart from the one the dictations record from: unless a test
  // says otherwise, it delivers a buffer as soon as it is opened.
  FakeAudioHardware microphoneHardware;
  MicrophoneCheck microphone{microphoneHardware, scheduler};
  std::unique_ptr<OnboardingWindow> window;
};

}  // namespace koravo::test
