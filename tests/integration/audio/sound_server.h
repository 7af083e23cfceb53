// The headless desktop's sound server as the audio desktop tests drive and read it: pactl for its default
// input and a second pipe source, and the sources this process's recording streams are on.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/pipe_source.h"

namespace koravo::test {

inline constexpr const char* kFirstPipeSource = "koravo_pipe";  // scripts/test-env's

// pactl's standard output; empty when it fails. Its texts in English whatever the machine's locale.
inline std::string pactl(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral("pactl"), arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
  return process.readAllStandardOutput().toStdString();
}

inline bool soundServerAvailable() {
  return pipeSourcePath() != nullptr && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

inline void setDefaultSource(const std::string& name) {
  pactl({QStringLiteral("set-default-source"), QString::fromStdString(name)});
}

// The names of the sources that this process's recording streams record from, one per stream.
inline std::vector<std::string> sourcesRecordedFrom() {
  std::map<std::string, std::string> names;  // index -> name
  {
    const QStringList lines = QString::fromStdString(pactl({QStringLiteral("list"), QStringLiteral("short"),
                                                            QStringLiteral("sources")}))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
      const QStringList fields = line.split(QLatin1Char('\t'));
      if (fields.size() >= 2) names[fields[0].toStdString()] = fields[1].toStdString();
    }
  }
  // Blocks of "Source Output #N": its "Source: K" line, then its properties with the owner's process id.
  std::vector<std::string> found;
  std::string source;
  bool ours = false;
  const auto close = [&] {
    if (ours && !source.empty()) found.push_back(names.count(source) ? names[source] : "#" + source);
    source.clear();
    ours = false;
  };
  const std::string pid = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
  const QStringList lines = QString::fromStdString(pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}))
                                .split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    const std::string line = raw.trimmed().toStdString();
    if (line.rfind("Source Output #", 0) == 0) {
      close();
    } else if (line.rfind("Source: ", 0) == 0) {
      source = line.substr(8);
    } else if (line == pid) {
      ours = true;
    }
  }
  close();
  return found;
}

// A second pipe source on the sound server while it lives, fed through its own pipe; the first one
// (scripts/test-env's) is the default again when it goes.
class SecondPipeSource {
 public:
  static constexpr const char* kName = "koravo_pipe_second";
  static constexpr const char* kDescription = "Koravo-second-pipe";

  SecondPipeSource() {
    if (!folder_.isValid()) return;
    path_ = folder_.filePath(QStringLiteral("second.pipe")).toStdString();
    module_ = QByteArray::fromStdString(
                  pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                         QStringLiteral("source_name=%1").arg(QLatin1String(kName)),
                         QStringLiteral("file=%1").arg(QString::fromStdString(path_)),
                         QStringLiteral("format=s16le"), QStringLiteral("rate=48000"), QStringLiteral("channels=1"),
                         QStringLiteral("source_properties=device.description=%1").arg(QLatin1String(kDescription))}))
                  .trimmed();
  }
  ~SecondPipeSource() {
    setDefaultSource(kFirstPipeSource);
    if (!module_.isEmpty()) pactl({QStringLiteral("unload-module"), QString::fromLatin1(module_)});
  }
  SecondPipeSource(const SecondPipeSource&) = delete;
  SecondPipeSource& operator=(const SecondPipeSource&) = delete;

  bool loaded() const { return !module_.isEmpty(); }
  const char* pipePath() const { return path_.c_str(); }

 private:
  QTemporaryDir folder_{QStringLiteral("/tmp/kvpipe.XXXXXX")};
  std::string path_;
  QByteArray module_;
};

}  // namespace koravo::test
