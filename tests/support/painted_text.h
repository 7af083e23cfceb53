// A paint device that records the text a painter draws on it instead of rasterising anything: each run
// with where it starts, its font and its pen's colour, so a view test can check what a delegate draws in
// a row (the words, cut short or not, the line each is on) rather than its pixels. Everything else drawn
// is dropped. Main thread, within a Qt application.
#pragma once

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace koravo::test {

struct PaintedText {
  QString text;
  // Where the run's baseline starts, in the device's coordinates, and how far it reaches.
  QPointF at;
  qreal width = 0;
  QFont font;
  QColor colour;
};

class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size), engine_(std::make_unique<Engine>(texts_)) {}
  ~TextRecorder() override = default;

  QPaintEngine* paintEngine() const override { return engine_.get(); }

  const std::vector<PaintedText>& runs() const { return texts_; }

  // The runs joined into lines, top to bottom: runs that share a baseline, left to right (a line in two
  // scripts comes in more than one run). Texts drawn apart on one line (with a gap between them) are
  // separated by a tab. Each line keeps the font and colour of its first run, and where it starts.
  std::vector<PaintedText> lines() const {
    std::map<long, std::vector<PaintedText>> byBaseline;
    for (const auto& run : texts_) byBaseline[std::lround(run.at.y())].push_back(run);
    std::vector<PaintedText> out;
    for (auto& [baseline, runs] : byBaseline) {
      std::sort(runs.begin(), runs.end(), [](const PaintedText& a, const PaintedText& b) { return a.at.x() < b.at.x(); });
      PaintedText line = runs.front();
      for (std::size_t i = 1; i < runs.size(); ++i) {
        const qreal end = runs[i - 1].at.x() + runs[i - 1].width;
        if (runs[i].at.x() > end + 1) line.text += QLatin1Char('\t');
        line.text += runs[i].text;
      }
      line.width = runs.back().at.x() + runs.back().width - line.at.x();
      out.push_back(std::move(line));
    }
    return out;
  }

  std::vector<QString> lineTexts() const {
    std::vector<QString> out;
    for (const auto& line : lines()) out.push_back(line.text);
    return out;
  }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    // As the screen the views are shown on, so text is measured as it is for them.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / (dpi * 10);
      case PdmHeightMM: return size_.height() * 254 / (dpi * 10);
      case PdmNumColors: return 0;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return dpi;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(std::vector<PaintedText>& texts) : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // With every feature claimed, the painter leaves its transformation to the engine.
      const QPointF at = painter()->combinedTransform().map(p);
      texts_.push_back({item.text(), at, item.width(), item.font(), painter()->pen().color()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}

   private:
    std::vector<PaintedText>& texts_;
  };

  QSize size_;
  std::vector<PaintedText> texts_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace koravo::test
