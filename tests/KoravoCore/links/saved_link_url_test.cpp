#include "KoravoCore/links/saved_link_url.h"

#include <gtest/gtest.h>

#include <optional>

namespace koravo {
namespace {

struct UrlCase {
  const char* name;
  const char* text;
  std::optional<std::string> expected;  // absolute text, or nothing for a rejection
};

TEST(SavedLinkUrl, AcceptsOnlyHttpAddressesWithHostAndNoCredentials) {
  const UrlCase cases[] = {
      {"host with path gets https", "example.com/docs", "https://example.com/docs"},
      {"bare host gets https", "example.com", "https://example.com"},
      {"localhost with port gets https", "localhost:8080", "https://localhost:8080"},
      {"host with port and path gets https", "dev.example.com:3000/app", "https://dev.example.com:3000/app"},
      {"http kept", "http://intranet.local/x?y=1#z", "http://intranet.local/x?y=1#z"},
      {"scheme in capitals kept as typed", "HTTPS://Example.com/A", "HTTPS://Example.com/A"},
      {"outer spaces trimmed", "  https://example.com  \n", "https://example.com"},
      {"ftp rejected", "ftp://example.com/file", std::nullopt},
      {"mail rejected", "mailto:someone@example.com", std::nullopt},
      {"script rejected", "javascript:alert(1)", std::nullopt},
      {"file rejected", "file:///etc/passwd", std::nullopt},
      {"empty host rejected", "https://", std::nullopt},
      {"empty host with path rejected", "https:///path", std::nullopt},
      {"user and password rejected", "https://user:secret@example.com", std::nullopt},
      {"user only rejected", "https://user@example.com", std::nullopt},
      {"empty user info rejected", "https://@example.com", std::nullopt},
      {"inner space rejected", "https://example.com/a b", std::nullopt},
      {"inner tab rejected", "https://example.com/a\tb", std::nullopt},
      {"inner line break rejected", "https://example.com/a\nb", std::nullopt},
      {"ideographic space rejected", "https://example.com/a\u3000b", std::nullopt},
      {"control character rejected", "https://example.com/\x01", std::nullopt},
      {"empty rejected", "   ", std::nullopt},
      {"bad port rejected", "https://example.com:80a/", std::nullopt},
      {"port out of range rejected", "https://example.com:70000/", std::nullopt},
      {"forbidden host character rejected", "https://exa<mple.com/", std::nullopt},
      {"japanese path encoded", "https://ja.wikipedia.org/wiki/東京",
       "https://ja.wikipedia.org/wiki/%E6%9D%B1%E4%BA%AC"},
      {"japanese host in IDNA form", "https://例え.jp/", "https://xn--r8jz45g.jp/"},
      {"accented host in IDNA form", "https://bücher.example/", "https://xn--bcher-kva.example/"},
      // The international form must obey the same host rules as a plain one: these convert to
      // hosts holding a backslash, a space or a backquote.
      {"backslash hidden by a zero-width space rejected", "https://exa\\mpl\u200Be.com", std::nullopt},
      {"diaeresis that maps to a space rejected", "https://a\u00A8b.example", std::nullopt},
      {"backquote in an international host rejected", "https://ex`ampleü.com", std::nullopt},
      {"angle bracket in an international host rejected", "https://ü<.example", std::nullopt},
      {"stray percent encoded, valid escape kept", "https://example.com/100%/a%20b", "https://example.com/100%25/a%20b"},
      {"ipv6 literal", "http://[::1]:8080/", "http://[::1]:8080/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = SavedLinkURL::normalize(c.text);
    ASSERT_EQ(url.has_value(), c.expected.has_value());
    if (url) {
      EXPECT_EQ(url->absoluteString(), *c.expected);
      // What was checked is what is stored and opened: normalising the stored text again changes nothing.
      const auto again = SavedLinkURL::normalize(url->absoluteString());
      ASSERT_TRUE(again);
      EXPECT_EQ(again->absoluteString(), url->absoluteString());
    }
  }
}

TEST(WebAddress, SplitsTheParts) {
  const auto a = WebAddress::parse("https://u:p@Host.example:8443/a/b?q=1#frag");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme(), "https");
  EXPECT_EQ(a->user(), "u");
  EXPECT_EQ(a->password(), "p");
  EXPECT_EQ(a->host(), "Host.example");
  EXPECT_EQ(a->port(), "8443");
  EXPECT_EQ(a->path(), "/a/b");
  EXPECT_EQ(a->query(), "q=1");
  EXPECT_EQ(a->fragment(), "frag");

  const auto relative = WebAddress::parse("just-text");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->scheme());
  EXPECT_FALSE(relative->host());
  EXPECT_EQ(relative->path(), "just-text");

  EXPECT_FALSE(WebAddress::parse("not a url"));

  // A part that is there but empty stays apart from one that is absent; each part is as encoded.
  using Part = std::optional<std::string>;
  struct Case {
    const char* text;
    Part user, password, host, port;
    std::string path;
    Part query, fragment;
  };
  const Case cases[] = {
      {"https://@x", "", std::nullopt, "x", std::nullopt, "", std::nullopt, std::nullopt},
      {"https://u:@x/", "u", "", "x", std::nullopt, "/", std::nullopt, std::nullopt},
      {"https://:443/", std::nullopt, std::nullopt, "", "443", "/", std::nullopt, std::nullopt},
      {"https://x:/p?#", std::nullopt, std::nullopt, "x", "", "/p", "", ""},
      {"http://[::1]/a%zz?c\"d#e<f", std::nullopt, std::nullopt, "[::1]", std::nullopt, "/a%25zz", "c%22d", "e%3Cf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = WebAddress::parse(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user(), c.user);
    EXPECT_EQ(parsed->password(), c.password);
    EXPECT_EQ(parsed->host(), c.host);
    EXPECT_EQ(parsed->port(), c.port);
    EXPECT_EQ(parsed->path(), c.path);
    EXPECT_EQ(parsed->query(), c.query);
    EXPECT_EQ(parsed->fragment(), c.fragment);
  }
}

}  // namespace
}  // namespace koravo
