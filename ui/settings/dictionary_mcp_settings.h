// The switch that lets coding assistants reach the dictionary (or the saved links) over MCP, with the
// buttons that copy the helper's registration for Claude Code or Codex and the bridge's start failure.
#pragma once

#include "KoravoCore/mcp/connection_snippet.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace koravo {

class DictionaryMCPBridge;
class TandelSettings;

class DictionaryMCPSettings : public QWidget {
  Q_OBJECT
 public:
  // `helperPath` is the koravo-mcp executable the snippets name; `copyText` puts text on the clipboard.
  DictionaryMCPSettings(TandelSettings& settings, bool links, DictionaryMCPBridge& bridge, std::string helperPath,
                        std::function<void(const QString&)> copyText, QWidget* parent = nullptr);

  bool copied() const { return copied_; }
  // Copies the snippet; nothing happens when it cannot be made.
  void copyConfiguration(mcp::ConfigurationFormat format);
  void refresh();

 private:
  bool enabled() const;

  TandelSettings& settings_;
  bool links_;
  DictionaryMCPBridge& bridge_;
  std::string helperPath_;
  std::function<void(const QString&)> copyText_;
  bool copied_ = false;
  QCheckBox* toggle_ = nullptr;
  QPushButton* claudeButton_ = nullptr;
  QPushButton* codexButton_ = nullptr;
  QLabel* copiedLabel_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};

}  // namespace koravo
