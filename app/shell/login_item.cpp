/*
 * Writes or deletes the desktop entry that makes the session start this application at login. The
 * short apply() fills a Target from the running process and calls the full one, which creates the
 * folder and writes the entry, or removes it. The target's name and path are escaped on their way
 * into the text, so a line break in either cannot split its line.
 */
#include "app/shell/login_item.h"

#include "KoravoCore/settings/app_folders.h"
#include "KoravoCore/settings/build_variant.h"
#include "KoravoCore/support/atomic_file.h"

#include <cerrno>
#include <cstdlib>

namespace koravo {

namespace {

constexpr std::string_view kCategory = "LoginItem";

// One argument of an Exec line, quoted by the desktop entry rules and then escaped as a string value.
std::string quotedExecArgument(const std::string& argument) {
  // Two passes are needed because a reader undoes the string escapes first and the Exec quoting
  // second. For /a$b%c the first pass gives "/a\$b%%c" and the second "/a\\$b%%c", quotes
  // included.
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single % would start a field code in an Exec line.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (const char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A string value on one line.
std::string stringValue(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    // A line break in the name would end the Name line and let the rest be read as another line of
    // the entry.
    if (c == '\n' || c == '\r') {
      escaped += ' ';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::filesystem::path LoginItem::autostartDirectory() {
  // An empty or relative value falls back to ~/.config, as the XDG base directory rules ask.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value) / "autostart";
  }
  return homeDirectory() / ".config" / "autostart";
}

LoginItem::Target LoginItem::runningApplication() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // The empty path marks the failure: apply() refuses to write an entry for it, while removing one
  // still works.
  if (error) executable.clear();
  return Target{autostartDirectory(), bundleIdentifier().value_or("koravo-voice"), executable,
                std::string(applicationName())};
}

std::filesystem::path LoginItem::entryPath(const Target& target) {
  return target.autostartDirectory / (target.desktopId + ".desktop");
}

std::string LoginItem::entryText(const Target& target) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + stringValue(target.name) + "\n"
         "Exec=" + quotedExecArgument(target.executable.string()) + "\n"
         "Icon=koravo-voice\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::error_code LoginItem::apply(bool enabled) { return apply(enabled, runningApplication(), systemErrorLog()); }

std::error_code LoginItem::apply(bool enabled, const Target& target, const SystemLogSink& log) {
  std::error_code error;
  const auto path = entryPath(target);
  if (enabled) {
    if (target.executable.empty() || !target.executable.is_absolute()) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
      std::filesystem::create_directories(target.autostartDirectory, error);
      if (!error) error = AtomicFile::write(path, entryText(target));
    }
  } else {
    // An entry that was never written is gone as asked: no error.
    std::filesystem::remove(path, error);
  }
  if (error && log) log(kCategory, "failed to update login item: " + error.message());
  return error;
}

}  // namespace koravo
