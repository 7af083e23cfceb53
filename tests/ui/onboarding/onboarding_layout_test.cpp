// The guide's window at its one size, as a newcomer sees each step in either display language: every control can
// be seen or scrolled to, each step opens at its top, and the control that holds the focus shows its whole ring.
#include "tests/ui/onboarding/onboarding_window_fixture.h"

#include "ui/icons/lucide_icon.h"
#include "ui/permissions/permission_row_view.h"
#include "platform/ports/keychain_port.h"
#include "ui/support/focus_ring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravo::test {
namespace {

struct Language {
  DisplayLanguage language;
  const char* suffix;
};
const Language kBothLanguages[] = {{DisplayLanguage::Japanese, "ja"}, {DisplayLanguage::English, "en"}};

class OnboardingLayoutTest : public OnboardingWindowTest {
 protected:
  void TearDown() override {
    OnboardingWindowTest::TearDown();
    setCurrentDisplayLanguage(DisplayLanguage::Japanese);
  }

  // One state of one step, reached from a guide opened anew.
  struct Scene {
    const char* name;
    SpeechProvider provider;
    bool keySaved;
    bool keyring;  // a keyring service answers
    bool trusted;
    bool tray;
    OnboardingStep step;
    bool triedOnce;  // on the trial: one press that made no text, so that its error and hint show
  };

  // Opens the guide on the scene's step; false (with a failure) when it could not get there.
  bool reach(const Scene& s) {
    window.reset();
    settings->setSpeechProvider(s.provider);
    settings->setLocaleIdentifier(s.provider == SpeechProvider::avalon ? "ja-JP" : "en-US");
    const std::optional<std::int32_t> noService =
        s.keyring ? std::nullopt : std::optional<std::int32_t>(keychain_status::kNotAvailable);
    platform.secrets.failReads(std::nullopt);
    platform.secrets.failRemoves(noService);
    if (s.keySaved) {
      secrets->write("sk-avalon-key", "speech.avalon");
    } else {
      secrets->remove("speech.avalon");
    }
    platform.secrets.failReads(noService);
    platform.accessibility.trusted = s.trusted;
    trayAvailable = s.tray;
    permissions->refresh(settings->localeIdentifier());
    if (!pumpUntil([&] { return permissions->snapshot().speechModelSupported.has_value(); })) return false;
    if (s.trusted && !controller->isReady()) controller->start();
    // A guide resumes at the trial at most; the later steps are reached from there.
    if (s.step == OnboardingStep::welcome) {
      store->remove(settings_keys::onboardingStep);
    } else {
      store->set(settings_keys::onboardingStep, DefaultsValue(std::int64_t{std::min(rawValue(s.step), 2)}));
    }
    makeWindow();
    open();
    if (!QTest::qWaitForWindowActive(window->window())) return false;
    if (s.step == OnboardingStep::trial && s.triedOnce) {
      if (!startRecording()) return false;
      record(300ms, 0.0F);
      release();
      if (!settle()) return false;
      pump();
    }
    while (window->session()->progress().step < s.step) {
      if (window->session()->progress().step == OnboardingStep::trial) {
        content().findChild<QPushButton*>("onboarding.skip")->click();
      } else {
        content().nextButton()->click();
      }
      pump();
    }
    endFades();
    return window->session()->progress().step == s.step;
  }

  void endFades() {
    for (auto* fade : content().findChildren<QPropertyAnimation*>()) fade->setCurrentTime(fade->totalDuration());
    pump();
  }

  QWidget& frame() { return *window->window(); }
  QScrollArea& scrollArea() { return *content().scrollArea(); }
  int ringH() { return content().style()->pixelMetric(QStyle::PM_FocusFrameHMargin); }
  int ringV() { return content().style()->pixelMetric(QStyle::PM_FocusFrameVMargin); }

  // The rectangle of `widget` in the window's coordinates.
  QRect inWindow(const QWidget* widget) { return QRect(widget->mapTo(&frame(), QPoint(0, 0)), widget->size()); }
  // The part of `widget` that its parents leave in sight.
  QRect shownPart(const QWidget* widget) {
    QRect shown = inWindow(widget);
    for (const QWidget* p = widget->parentWidget(); p != nullptr && p != &frame(); p = p->parentWidget()) {
      shown &= inWindow(p);
    }
    return shown;
  }
  std::string describe(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const QString text = label ? label->text() : button ? button->text() : QString();
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " «" +
           text.left(40).toStdString() + "»";
  }

  // Everything the step shows in its scrolling part: texts, icons and controls.
  std::vector<QWidget*> shownThings() {
    std::vector<QWidget*> things;
    QWidget* body = scrollArea().widget();
    for (QWidget* w : body->findChildren<QWidget*>()) {
      const bool thing = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<LucideIcon*>(w);
      if (thing && w->isVisibleTo(body)) things.push_back(w);
    }
    return things;
  }

  // Each thing of the step lies in the scroll area's visible part once scrolled to, and nothing of it is
  // under the footer.
  void expectEverythingCanBeSeen(const std::string& where) {
    const QRect viewport = inWindow(scrollArea().viewport());
    const int footerTop = inWindow(content().nextButton()).top() - 18;
    EXPECT_LE(viewport.bottom(), footerTop) << where;
    for (QWidget* w : shownThings()) {
      scrollArea().ensureWidgetVisible(w, ringH() + 1, ringV() + 1);
      pump();
      const QRect whole = inWindow(w);
      EXPECT_EQ(shownPart(w), whole) << where << ": " << describe(w) << " at " << whole.y() << "+" << whole.height()
                                     << ", the view shows " << viewport.y() << "+" << viewport.height();
      EXPECT_LE(shownPart(w).bottom(), footerTop) << where << ": " << describe(w);
    }
    scrollArea().verticalScrollBar()->setValue(0);
    pump();
  }

  // Which sides of the ring around `control` are not drawn: along each side, at a quarter, a half and three
  // quarters of its length, some pixel of the ring's band just outside the control has the ring's colour.
  std::string missingSides(const QImage& shown, const QWidget* control, const QColor& ring) {
    const QRect r = inWindow(control);
    const auto hasRing = [&](QPoint from, QPoint step, int depth) {
      for (int d = 1; d <= depth; ++d) {
        const QPoint p = from + step * d;
        if (shown.rect().contains(p) && QColor(shown.pixel(p)).rgb() == ring.rgb()) return true;
      }
      return false;
    };
    std::string missing;
    for (int k = 1; k <= 3; ++k) {
      const int y = r.top() + r.height() * k / 4;
      const int x = r.left() + r.width() * k / 4;
      if (!hasRing({r.left(), y}, {-1, 0}, ringH()) && missing.find("left") == std::string::npos) missing += "left ";
      if (!hasRing({r.right(), y}, {1, 0}, ringH()) && missing.find("right") == std::string::npos) missing += "right ";
      if (!hasRing({x, r.top()}, {0, -1}, ringV()) && missing.find("top") == std::string::npos) missing += "top ";
      if (!hasRing({x, r.bottom()}, {0, 1}, ringV()) && missing.find("bottom") == std::string::npos) missing += "bottom ";
    }
    return missing;
  }

  // Tab goes round the step's controls; each, once it holds the focus, shows its whole ring in the window's
  // pixels. Returns the controls in Tab order.
  std::vector<QWidget*> expectEveryRingWhole(const std::string& where) {
    const QColor ring = content().palette().color(QPalette::Highlight);
    std::vector<QWidget*> stops;
    for (int tabs = 0; tabs < 30; ++tabs) {
      QTest::keyClick(frame().focusWidget(), Qt::Key_Tab);
      pump();
      QWidget* focus = frame().focusWidget();
      if (focus == nullptr || (!stops.empty() && focus == stops.front())) break;
      stops.push_back(focus);
      endFades();
      const QImage shown = frame().grab().toImage();
      EXPECT_EQ(missingSides(shown, focus, ring), "") << where << ": the ring around " << describe(focus);
    }
    EXPECT_GE(stops.size(), 1U) << where;
    return stops;
  }

  // Runs `check` on every scene in both display languages, each reached anew; `where` names the scene and the
  // language, for failures and screenshots. Stops at the first fatal failure.
  void forEveryScene(const std::function<void(const Scene&, DisplayLanguage, const std::string& where)>& check) {
    for (const Language& l : kBothLanguages) {
      setCurrentDisplayLanguage(l.language);
      for (const Scene& s : scenes) {
        const std::string where = std::string(s.name) + "-" + l.suffix;
        SCOPED_TRACE(where);
        ASSERT_TRUE(reach(s));
        check(s, l.language, where);
        if (HasFatalFailure()) return;
      }
    }
  }

  const std::vector<Scene> scenes{
      {"1-welcome", SpeechProvider::apple, false, true, true, true, OnboardingStep::welcome, false},
      {"1-welcome-avalon", SpeechProvider::avalon, true, true, true, true, OnboardingStep::welcome, false},
      {"2-preparation-not-ready", SpeechProvider::apple, false, true, false, true, OnboardingStep::preparation, false},
      {"2-preparation-avalon", SpeechProvider::avalon, true, true, true, true, OnboardingStep::preparation, false},
      {"2-preparation-avalon-without-key", SpeechProvider::avalon, false, true, true, true, OnboardingStep::preparation,
       false},
      {"2-preparation-avalon-without-keyring", SpeechProvider::avalon, false, false, false, true,
       OnboardingStep::preparation, false},
      {"3-trial", SpeechProvider::apple, false, true, true, true, OnboardingStep::trial, false},
      {"3-trial-tried-once", SpeechProvider::apple, false, true, true, true, OnboardingStep::trial, true},
      {"3-trial-avalon-without-key", SpeechProvider::avalon, false, true, true, true, OnboardingStep::trial, false},
      {"3-trial-avalon-without-keyring-tried-once", SpeechProvider::avalon, false, false, true, true,
       OnboardingStep::trial, true},
      {"4-connections", SpeechProvider::apple, false, true, true, true, OnboardingStep::connections, false},
      {"5-completion", SpeechProvider::apple, false, true, true, true, OnboardingStep::completion, false},
      {"5-completion-avalon-without-keyring-no-tray", SpeechProvider::avalon, false, false, true, false,
       OnboardingStep::completion, false},
  };
};

TEST_F(OnboardingLayoutTest, nothingOfAnyStepIsHiddenAtTheGuidesSize) {
  forEveryScene([&](const Scene&, DisplayLanguage, const std::string& where) {
    ASSERT_EQ(frame().size(), QSize(OnboardingContent::kWidth, OnboardingContent::kHeight));
    expectEverythingCanBeSeen(where);
    screenshot(where);
  });
}

TEST_F(OnboardingLayoutTest, everyControlOfEveryStepShowsItsWholeFocusRing) {
  forEveryScene([&](const Scene& s, DisplayLanguage language, const std::string& where) {
    const std::vector<QWidget*> stops = expectEveryRingWhole(where);
    if (s.step == OnboardingStep::welcome && language == DisplayLanguage::Japanese && s.provider == SpeechProvider::apple) {
      // Both choices and 「あとで設定する」, whose rings were cut or missing.
      for (QWidget* stop : stops) {
        if (stop == content().nextButton()) continue;
        stop->setFocus(Qt::TabFocusReason);
        pump();
        screenshot(where + "-focus-on-" + stop->objectName().toStdString());
      }
    }
  });
}

// Each step opens at its top, however far down the step before was scrolled; the window made short, so that each
// step scrolls.
TEST_F(OnboardingLayoutTest, eachStepOpensAtItsTop) {
  for (const Language& l : kBothLanguages) {
    setCurrentDisplayLanguage(l.language);
    SCOPED_TRACE(l.suffix);
    ASSERT_TRUE(reach({"short", SpeechProvider::apple, false, true, true, true, OnboardingStep::preparation, false}));
    frame().setFixedSize(OnboardingContent::kWidth, 300);
    pump();
    QScrollBar* bar = scrollArea().verticalScrollBar();
    const auto move = [&](const char* how, QAbstractButton* button, OnboardingStep to) {
      SCOPED_TRACE(how);
      ASSERT_GT(bar->maximum(), 0) << "the step before fits: its scroll position proves nothing";
      bar->setValue(bar->maximum());
      pump();
      button->click();
      pump();
      ASSERT_EQ(window->session()->progress().step, to);
      endFades();
      EXPECT_EQ(bar->value(), 0);
      EXPECT_EQ(shownPart(content().titleLabel()), inWindow(content().titleLabel())) << "the heading is in view";
    };
    move("on to the trial", content().nextButton(), OnboardingStep::trial);
    move("back to the preparation", content().backButton(), OnboardingStep::preparation);
    move("on to the trial again", content().nextButton(), OnboardingStep::trial);
    move("skip the trial", content().findChild<QPushButton*>("onboarding.skip"), OnboardingStep::connections);
  }
}

}  // namespace
}  // namespace koravo::test
