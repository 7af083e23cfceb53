/*
 * Turns the Exec line of a desktop entry into an argument list without using a shell, or into a
 * reason for refusing it. The line is first cut into tokens made of literal pieces and field
 * codes, and the codes are replaced only afterwards, so text that a code brings in is not split or
 * unquoted again. A refusal at any step ends the work and is handed to the caller. When starting
 * from an entry file, the name, icon and location for the codes are read from it first.
 */
#include "KoravoCore/launch/desktop_exec.h"

#include "KoravoCore/launch/desktop_entry.h"

#include <string>

namespace koravo::DesktopExec {
namespace {

// Asked only for characters outside quotes; the quoted branch of tokenize has its own rules.
bool isReserved(char c) {
  switch (c) {
    case '\'': case '\\': case '>': case '<': case '~': case '|': case '&': case ';':
    case '$': case '*': case '?': case '#': case '(': case ')': case '`':
      return true;
    default:
      return false;
  }
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// One argument as written: literal text and the field codes found outside quotes, in order.
struct Piece {
  std::string text;
  char code = 0;  // 0 for literal text
};
using Token = std::vector<Piece>;

// Extends the last literal piece or starts a new one after a field code, so "a%ub" becomes three
// pieces: a, the code u, and b.
void appendLiteral(Token& token, char c) {
  if (token.empty() || token.back().code != 0) token.push_back({});
  token.back().text += c;
}

std::variant<std::vector<Token>, Refusal> tokenize(std::string_view exec) {
  std::vector<Token> tokens;
  // No value means the scan is between arguments; an empty token means an argument has begun but
  // has no content yet.
  std::optional<Token> current;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (isSeparator(c)) {
      if (current) tokens.push_back(std::move(*current));
      // Moving the token out leaves the optional engaged, so without the reset the next separator
      // would push another token.
      current.reset();
      continue;
    }
    if (!current) current.emplace();
    if (c == '"') {
      bool closed = false;
      // Shares i with the outer loop and stops on the closing quote, so scanning goes on right
      // after it in the same token: a"b c"d is the one argument "ab cd".
      for (++i; i < exec.size(); ++i) {
        const char q = exec[i];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\') {
          if (i + 1 == exec.size()) return Refusal::unbalancedQuote;
          const char e = exec[++i];
          // DesktopEntry has already undone one level of escapes, so "\\$" in the file arrives
          // here as "\$" and yields a plain "$".
          if (e != '"' && e != '`' && e != '$' && e != '\\') return Refusal::badEscape;
          appendLiteral(*current, e);
        } else if (q == '%') {
          // A doubled percent sign becomes literal text at once; any other one inside quotes is
          // refused, even as the last character of the line.
          if (i + 1 < exec.size() && exec[i + 1] == '%') {
            appendLiteral(*current, '%');
            ++i;
          } else {
            return Refusal::fieldCodeInQuotes;
          }
        } else {
          appendLiteral(*current, q);
        }
      }
      if (!closed) return Refusal::unbalancedQuote;
      // An empty quoted argument ("") is still an argument: make it visible to the expansion.
      if (current->empty()) current->push_back({});
      continue;
    }
    if (isReserved(c)) return Refusal::reservedCharacter;
    if (c == '%') {
      if (i + 1 == exec.size()) return Refusal::unknownFieldCode;
      // Stored without a check: arguments refuses unknown letters during expansion, and a "%%"
      // outside quotes is resolved there too.
      current->push_back({{}, exec[++i]});
      continue;
    }
    appendLiteral(*current, c);
  }
  if (current) tokens.push_back(std::move(*current));
  return tokens;
}

}  // namespace

std::variant<std::vector<std::string>, Refusal> arguments(std::string_view exec, const Context& context,
                                                          const std::vector<std::string>& urls) {
  auto tokenized = tokenize(exec);
  if (auto* refusal = std::get_if<Refusal>(&tokenized)) return *refusal;
  const auto& tokens = std::get<std::vector<Token>>(tokenized);

  // Counts over the whole line, not for each argument, so "%f %u" is refused.
  int fileCodes = 0;
  std::vector<std::string> out;
  for (const Token& token : tokens) {
    std::string arg;
    bool onlyDroppedCodes = true;  // an argument made only of codes that expand to nothing disappears
    for (const Piece& p : token) {
      if (p.code == 0) {
        arg += p.text;
        onlyDroppedCodes = false;
        continue;
      }
      switch (p.code) {
        case 'f': case 'u': case 'F': case 'U':
          if (++fileCodes > 1) return Refusal::severalFileCodes;
          if ((p.code == 'F' || p.code == 'U') && token.size() != 1) return Refusal::fieldCodeNotAlone;
          // Takes the first address only and joins it to the text around it: "--url=%u" stays one
          // argument.
          if (p.code == 'u' && !urls.empty()) {
            arg += urls.front();
            onlyDroppedCodes = false;
          } else if (p.code == 'U') {
            // The addresses go straight into out as arguments of their own. onlyDroppedCodes stays
            // true, so no empty argument follows them.
            out.insert(out.end(), urls.begin(), urls.end());
          }
          break;  // no files: expands to nothing
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
          break;  // deprecated: removed
        case 'i':
          // This code turns into two arguments, so it cannot be part of a larger one.
          if (token.size() != 1) return Refusal::fieldCodeNotAlone;
          if (context.icon && !context.icon->empty()) {
            out.emplace_back("--icon");
            out.push_back(*context.icon);
          }
          break;
        case 'c':
          arg += context.name;
          // Set even when the name is empty, so the argument keeps its place as an empty string.
          onlyDroppedCodes = false;
          break;
        case 'k':
          arg += context.location;
          onlyDroppedCodes = false;
          break;
        case '%':
          arg += '%';
          onlyDroppedCodes = false;
          break;
        default:
          return Refusal::unknownFieldCode;
      }
    }
    // With no address, "app %u" gives just "app", while a quoted "" has a literal piece and is
    // kept as an empty argument.
    if (!onlyDroppedCodes) out.push_back(std::move(arg));
  }
  // Every successful result therefore starts with a non-empty program, which
  // BrowserCommand::arguments relies on.
  if (out.empty() || out.front().empty()) return Refusal::empty;
  return out;
}

std::variant<Command, Refusal> command(const std::filesystem::path& entryFile, std::string_view locale) {
  const auto entry = DesktopEntry::read(entryFile);
  // A file that cannot be read or lacks the main group is reported like a missing Exec key.
  if (!entry) return Refusal::noExec;
  const std::string* exec = entry->get("Exec");
  if (exec == nullptr) return Refusal::noExec;
  Context context;
  // An entry without a name gives an empty string, and %c then expands to that.
  context.name = entry->localized("Name", locale).value_or("");
  if (const std::string* icon = entry->get("Icon")) context.icon = *icon;
  context.location = entryFile.string();
  auto args = arguments(*exec, context);
  if (auto* refusal = std::get_if<Refusal>(&args)) return *refusal;
  Command cmd;
  cmd.arguments = std::move(std::get<std::vector<std::string>>(args));
  // An empty Path counts as absent and leaves workingDirectory as it was initialised.
  if (const std::string* path = entry->get("Path"); path != nullptr && !path->empty()) cmd.workingDirectory = *path;
  return cmd;
}

std::string_view describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::noExec: return "the entry has no Exec line";
    case Refusal::empty: return "the Exec line names no program";
    case Refusal::unbalancedQuote: return "the Exec line has an unbalanced quote";
    case Refusal::badEscape: return "the Exec line has an invalid escape inside quotes";
    case Refusal::reservedCharacter: return "the Exec line has an unquoted shell character";
    case Refusal::unknownFieldCode: return "the Exec line has an unknown field code";
    case Refusal::fieldCodeInQuotes: return "the Exec line has a field code inside quotes";
    case Refusal::fieldCodeNotAlone: return "the Exec line mixes a list field code with other text";
    case Refusal::severalFileCodes: return "the Exec line has more than one file field code";
  }
  // Reached only for a value outside the enumerators; with no default in the switch, compilers can
  // warn about an enumerator left out.
  return "the Exec line cannot be used";
}

}  // namespace koravo::DesktopExec
