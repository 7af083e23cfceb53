/*
 * Checks how the Exec line of a desktop entry becomes an argument list without a shell. Words are
 * split, quotes and escapes are undone, and field codes such as `%u` are replaced or dropped; a
 * line that breaks the rules gives a Refusal instead of a partial list. Most tests pass bare
 * strings to arguments. The last one writes entry files to a temporary folder and calls command,
 * which also reads the localized name and the working directory.
 */
#include "KoravoCore/launch/desktop_exec.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace koravo::DesktopExec {
namespace {

using Args = std::vector<std::string>;

struct ExecCase {
  const char* exec;
  std::variant<Args, Refusal> expected;
};

// In order, the values that `%c`, `%i` and `%k` expand to.
const Context kContext{"テキストエディタ", "accessories-text-editor", "/usr/share/applications/editor.desktop"};

TEST(DesktopExecArguments, SplitsQuotesAndExpandsOrDropsFieldCodes) {
  // A file or address code standing alone takes its whole argument with it when there is nothing
  // to insert, while `--file=%f` keeps `--file=`. Codes that can yield several arguments, `%F`,
  // `%U` and `%i`, are refused inside a longer word. Reserved characters are refused only outside
  // quotes, so `"a|b;c&d<e>f"` passes. A quoted empty string is a valid argument but not a valid
  // program name.
  const ExecCase cases[] = {
      {"gedit", Args{"gedit"}},
      {"gedit %U", Args{"gedit"}},
      {"gedit --new-window %f", Args{"gedit", "--new-window"}},
      {"viewer %u --flag", Args{"viewer", "--flag"}},
      {"viewer --file=%f", Args{"viewer", "--file="}},
      {"  spaced   out\targs ", Args{"spaced", "out", "args"}},
      {"\"/opt/My App/bin/app\" --title \"two words\"", Args{"/opt/My App/bin/app", "--title", "two words"}},
      {"app \"\"", Args{"app", ""}},
      {"app --a=\"x y\"z", Args{"app", "--a=x yz"}},
      {"app \"quote \\\" dollar \\$ tick \\` slash \\\\\"", Args{"app", "quote \" dollar $ tick ` slash \\"}},
      {"app \"a|b;c&d<e>f\"", Args{"app", "a|b;c&d<e>f"}},
      {"app 100%% \"50%%\"", Args{"app", "100%", "50%"}},
      {"app %c", Args{"app", "テキストエディタ"}},
      {"app --name=%c", Args{"app", "--name=テキストエディタ"}},
      {"app %k", Args{"app", "/usr/share/applications/editor.desktop"}},
      {"app %i %U", Args{"app", "--icon", "accessories-text-editor"}},
      {"app %d %D %n %N %v %m", Args{"app"}},
      {"env LANG=C app", Args{"env", "LANG=C", "app"}},
      // Refused: a shell would be needed, or the rules forbid the form.
      {"", Refusal::empty},
      {"   ", Refusal::empty},
      {"%f", Refusal::empty},
      {"\"\" --flag", Refusal::empty},
      {"sh -c \"echo hi", Refusal::unbalancedQuote},
      {"app \"a\\nb\"", Refusal::badEscape},
      {"app; rm -rf ~", Refusal::reservedCharacter},
      {"app | tee log", Refusal::reservedCharacter},
      {"app $HOME", Refusal::reservedCharacter},
      {"app `id`", Refusal::reservedCharacter},
      {"sh -c 'app'", Refusal::reservedCharacter},
      {"app > /tmp/out", Refusal::reservedCharacter},
      {"app a\\ b", Refusal::reservedCharacter},
      {"app %z", Refusal::unknownFieldCode},
      {"app 100%", Refusal::unknownFieldCode},
      {"sh -c \"app %u\"", Refusal::fieldCodeInQuotes},
      {"app --files=%F", Refusal::fieldCodeNotAlone},
      {"app x%U", Refusal::fieldCodeNotAlone},
      {"app --icon=%i", Refusal::fieldCodeNotAlone},
      {"app %f %u", Refusal::severalFileCodes},
      {"app %F %F", Refusal::severalFileCodes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(arguments(c.exec, kContext), c.expected);
  }
}

TEST(DesktopExecArguments, AddressCodesTakeTheAddressesGiven) {
  // Two addresses tell the codes apart: `%u` takes the first and leaves the second out, while `%U`
  // makes one argument of each.
  const Args urls{"https://a.example/", "https://b.example/"};
  EXPECT_EQ(DesktopExec::arguments("viewer %u --flag", kContext, urls), (std::variant<Args, Refusal>{Args{"viewer", "https://a.example/", "--flag"}}));
  EXPECT_EQ(DesktopExec::arguments("viewer --open=%u", kContext, urls), (std::variant<Args, Refusal>{Args{"viewer", "--open=https://a.example/"}}));
  EXPECT_EQ(DesktopExec::arguments("viewer %U", kContext, urls),
            (std::variant<Args, Refusal>{Args{"viewer", "https://a.example/", "https://b.example/"}}));
  // Files are never passed, whatever addresses there are.
  EXPECT_EQ(DesktopExec::arguments("viewer %F", kContext, urls), (std::variant<Args, Refusal>{Args{"viewer"}}));
}

TEST(DesktopExecArguments, IconCodeDropsOutWithoutAnIcon) {
  EXPECT_EQ(arguments("app %i", Context{"App", std::nullopt, "/x.desktop"}), (std::variant<Args, Refusal>(Args{"app"})));
  // An empty icon name counts as no icon, so no `--icon` is left without its value.
  EXPECT_EQ(arguments("app %i", Context{"App", "", "/x.desktop"}), (std::variant<Args, Refusal>(Args{"app"})));
}

TEST(DesktopExecCommand, ReadsExecPathAndLocalizedNameFromTheEntry) {
  test::TempDir dir("exec");
  const auto file = dir / "viewer.desktop";
  // The entry's own string escapes (\s, \\) are undone before the Exec quoting rules apply.
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Viewer\nName[ja]=ビューア\nIcon=viewer\n"
                         "Exec=\"/opt/my\\sviewer/run\" --title=%c \"a\\\\\\\\b\" %U\nPath=/srv/work\n"
                         "[Desktop Action x]\nExec=other\n";
  // The temporary stream above closes at the end of its statement, so the entry is fully written
  // before it is read here. The `ja` part of the locale selects `Name[ja]` over `Name`.
  const auto cmd = command(file, "ja_JP.UTF-8");
  // The message is evaluated only when the check fails, so reading the Refusal does not throw on a
  // good result.
  ASSERT_TRUE(std::holds_alternative<Command>(cmd)) << describe(std::get<Refusal>(cmd));
  // The file holds four backslashes between a and b: the entry's escapes make them two, and the
  // Exec quoting makes them one. `\s` becomes a space inside the quotes and so does not split the
  // path. `Exec=other` belongs to another group and is ignored.
  EXPECT_EQ(std::get<Command>(cmd).arguments, (Args{"/opt/my viewer/run", "--title=ビューア", "a\\b"}));
  EXPECT_EQ(std::get<Command>(cmd).workingDirectory, std::filesystem::path("/srv/work"));

  std::ofstream(dir / "noexec.desktop") << "[Desktop Entry]\nType=Application\nName=X\n";
  EXPECT_EQ(command(dir / "noexec.desktop", "C"), (std::variant<Command, Refusal>(Refusal::noExec)));
  // A file that does not exist gives the same refusal as an entry without an Exec key.
  EXPECT_EQ(command(dir / "missing.desktop", "C"), (std::variant<Command, Refusal>(Refusal::noExec)));
}

}  // namespace
}  // namespace koravo::DesktopExec
