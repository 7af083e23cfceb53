// What the dictionary and links rows draw, recorded as text rather than pixels: the entry's own words on
// their lines, the second line in the caption size and the secondary colour, both in the selection's
// colour when selected, and a line too long for the row cut short with "…" to fit it.
#include "app/settings/dictionary_list_model.h"
#include "app/settings/link_list_model.h"
#include "app/settings/links_tab_model.h"
#include "app/shell/tandel_settings.h"
#include "tests/support/painted_text.h"
#include "tests/support/temp_dir.h"
#include "ui/settings/dictionary_row_delegate.h"
#include "ui/settings/link_row_delegate.h"
#include "ui/settings/page_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravo {
namespace {

struct Painted {
  explicit Painted(const QStyleOptionViewItem& o) : recorder(QSize(o.rect.right() + 1, o.rect.bottom() + 1)), rect(o.rect), option(o) {}
  test::TextRecorder recorder;
  QRect rect;
  QStyleOptionViewItem option;
};

// Paints the row at `index` as a view `width` wide shows it, at the height the delegate asks for.
std::unique_ptr<Painted> paintRow(const QStyledItemDelegate& delegate, const QModelIndex& index, int width, bool selected) {
  QStyleOptionViewItem option;
  option.font = QApplication::font();
  option.fontMetrics = QFontMetrics(option.font);
  option.palette = QApplication::palette();
  option.state = QStyle::State_Enabled | QStyle::State_Active | (selected ? QStyle::State_Selected : QStyle::State_None);
  const int height = delegate.sizeHint(option, index).height();
  // Not at the device's origin, as a row further down the list.
  option.rect = QRect(0, 40, width, height);
  auto painted = std::make_unique<Painted>(option);
  QPainter painter(&painted->recorder);
  delegate.paint(&painter, option, index);
  return painted;
}

struct RowCase {
  const char* name;
  QString first;
  QString second;  // empty: the row has one line
  int width;
  bool selected = false;
};

// The lines a row shows, checked against what it should show: each the whole text or, where it does not
// fit, a start of it with "…" that fits.
void expectLines(const Painted& painted, const RowCase& c) {
  const auto lines = painted.recorder.lines();
  ASSERT_EQ(lines.size(), c.second.isEmpty() ? 1u : 2u) << testing::PrintToString(painted.recorder.lineTexts());
  const QPalette& palette = painted.option.palette;
  const struct {
    QString text;
    QFont font;
    QColor colour;
  } wanted[] = {
      {c.first, painted.option.font, palette.color(QPalette::Normal, c.selected ? QPalette::HighlightedText : QPalette::Text)},
      {c.second, page::captionFont(painted.option.font),
       palette.color(QPalette::Normal, c.selected ? QPalette::HighlightedText : QPalette::PlaceholderText)},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "first line" : "second line");
    const auto& line = lines[i];
    const QFontMetrics metrics(wanted[i].font);
    if (metrics.horizontalAdvance(wanted[i].text) <= painted.rect.width() - 12) {
      EXPECT_EQ(line.text.toStdString(), wanted[i].text.toStdString());
    } else {
      ASSERT_TRUE(line.text.endsWith(QChar(0x2026))) << line.text.toStdString();
      const QString kept = line.text.chopped(1);
      EXPECT_FALSE(kept.isEmpty());
      EXPECT_TRUE(wanted[i].text.startsWith(kept)) << line.text.toStdString();
      EXPECT_LE(metrics.horizontalAdvance(line.text), painted.rect.width() - 12) << "cut to the row's width";
    }
    EXPECT_DOUBLE_EQ(line.font.pointSizeF(), wanted[i].font.pointSizeF());
    EXPECT_EQ(line.colour.name(QColor::HexArgb).toStdString(), wanted[i].colour.name(QColor::HexArgb).toStdString());
    EXPECT_GT(line.at.x(), painted.rect.left());
    EXPECT_GT(line.at.y(), painted.rect.top());
    EXPECT_LT(line.at.y(), painted.rect.bottom());
  }
  if (lines.size() == 2) {
    EXPECT_GT(lines[1].at.y(), lines[0].at.y());
  }
}

const QString kLong = QStringLiteral("とても長い用語とても長い用語とても長い用語とても長い用語 and a long English tail");

TEST(RowDelegates, TheDictionaryRowDrawsTheTermAndItsAliases) {
  const RowCase cases[] = {
      {"a term alone", QStringLiteral("Koravo"), {}, 400},
      {"a term with aliases", QStringLiteral("Claude Code"), QStringLiteral("クロードコード、くろーど"), 400},
      {"selected", QStringLiteral("Claude Code"), QStringLiteral("クロードコード"), 400, true},
      {"both too long for the row", kLong, kLong, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("kvrd");
    auto store = DefaultsStore::forDomain("row.delegates", dir.path());
    TandelSettings settings(*store);
    std::vector<std::string> aliases;
    for (const auto& alias : c.second.split(QStringLiteral("、"), Qt::SkipEmptyParts)) aliases.push_back(alias.toStdString());
    // A row above it, so the row drawn is not the first.
    settings.setDictionary({{Uuid::random(), "above", {"うえ"}}, {Uuid::random(), c.first.toStdString(), aliases}});
    DictionaryListModel model(settings);
    DictionaryRowDelegate delegate;
    const auto painted = paintRow(delegate, model.index(1), c.width, c.selected);
    expectLines(*painted, c);
  }
}

TEST(RowDelegates, TheLinkRowDrawsTheNameAndItsDetail) {
  const auto link = [](std::int64_t id, const QString& name, std::vector<std::string> aliases) {
    return LinkStore::Link{id, name.toStdString(), std::move(aliases), *WebAddress::parse("https://docs.example.com/a"),
                           std::nullopt, 0};
  };
  struct Case {
    RowCase row;
    std::vector<std::string> aliases;
  };
  const Case cases[] = {
      {{"a name and its host", QStringLiteral("Docs"), QStringLiteral("docs.example.com"), 400}, {}},
      {{"with aliases", QStringLiteral("Docs"), QStringLiteral("docs.example.com  ·  別名: ドキュメント、仕様"), 400},
       {"ドキュメント", "仕様"}},
      {{"selected", QStringLiteral("Docs"), QStringLiteral("docs.example.com"), 400, true}, {}},
      {{"both too long for the row", kLong, QStringLiteral("docs.example.com  ·  別名: ") + kLong, 160}, {kLong.toStdString()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.name);
    LinkListModel model;
    model.follow({link(2, QStringLiteral("above"), {}), link(1, c.row.first, c.aliases)});
    ASSERT_EQ(model.index(1).data(LinkListModel::detailRole).toString().toStdString(), c.row.second.toStdString());
    LinkRowDelegate delegate;
    const auto painted = paintRow(delegate, model.index(1), c.row.width, c.row.selected);
    expectLines(*painted, c.row);
  }
}

}  // namespace
}  // namespace koravo
