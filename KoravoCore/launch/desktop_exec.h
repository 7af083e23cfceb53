// Turns a desktop entry's Exec line into the argument vector of the program to start, by the quoting and
// field-code rules of freedesktop.org desktop entries. No shell ever sees the line, so an Exec that
// only a shell could read (unquoted reserved characters, unbalanced quotes) is refused, not guessed at.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace koravo::DesktopExec {

enum class Refusal {
  noExec,                     // the entry has no Exec key, or it cannot be read
  empty,                      // nothing left to run
  unbalancedQuote,            // a double quote without its closing one
  badEscape,                  // a backslash inside quotes before anything but " ` $ or a backslash
  reservedCharacter,          // a shell character (| ; & $ ` ' < > ( ) * ? # ~ or a backslash) outside quotes
  unknownFieldCode,           // a % before a letter the rules do not list, or at the end
  fieldCodeInQuotes,          // a field code inside a quoted argument (only %% is allowed there)
  fieldCodeNotAlone,          // %F, %U or %i mixed with other text in one argument
  severalFileCodes,           // more than one of %f %u %F %U
};

// What the field codes expand to. No files are ever passed, so %f and %F drop out.
struct Context {
  std::string name;                  // %c: the entry's Name in the user's language
  std::optional<std::string> icon;   // %i: "--icon" and this, when present and not empty
  std::string location;              // %k: the desktop entry file
};

struct Command {
  std::vector<std::string> arguments;  // arguments[0] is the program, a path or a name looked up in PATH
  std::optional<std::filesystem::path> workingDirectory;  // the entry's Path key
  bool operator==(const Command&) const = default;
};

// `urls` are the addresses for %u (the first) and %U (all); an application started by voice gets none.
std::variant<std::vector<std::string>, Refusal> arguments(std::string_view exec, const Context& context,
                                                          const std::vector<std::string>& urls = {});

// The command of the desktop entry file, names in the given locale.
std::variant<Command, Refusal> command(const std::filesystem::path& entry, std::string_view locale);

// A short English reason for the debug log.
std::string_view describe(Refusal refusal);

}  // namespace koravo::DesktopExec
