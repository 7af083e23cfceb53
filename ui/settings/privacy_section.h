// The privacy group of the general tab: whether the formatter may read the input field's context,
// whether recorded audio stays in the history, and what leaves the machine, with a way to the AI tab.
#pragma once

#include <QGroupBox>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;

namespace koravo {

// The captions of the two switches, in the display language.
std::string privacyContextCaption();
std::string privacyAudioTitle();
std::string privacyAudioCaption();

class PrivacySection : public QGroupBox {
  Q_OBJECT
 public:
  struct Bindings {
    std::function<bool()> readsInputContext;
    std::function<void(bool)> setReadsInputContext;
    std::function<bool()> keepsAudio;
    std::function<void(bool)> setKeepsAudio;
    std::function<std::string()> outbound;
    std::function<void()> openAI;
  };

  explicit PrivacySection(Bindings bindings, QWidget* parent = nullptr);

  // Reads the bound values and the outbound statement again.
  void refresh();

 private:
  Bindings bindings_;
  QCheckBox* context_ = nullptr;
  QCheckBox* audio_ = nullptr;
  QLabel* outbound_ = nullptr;
};

}  // namespace koravo
