// Saves what a view shows as a PNG for a reader of the test run: into $KORAVO_ARTIFACT_DIR when set,
// else <build>/artifacts (the build folder comes from ctest's KORAVO_TEST_BINARY_DIR), else ./artifacts.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace koravo::test {

inline std::filesystem::path artifactDirectory() {
  if (const char* dir = std::getenv("KORAVO_ARTIFACT_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* build = std::getenv("KORAVO_TEST_BINARY_DIR"); build != nullptr && *build != '\0') {
    return std::filesystem::path(build) / "artifacts";
  }
  return std::filesystem::current_path() / "artifacts";
}

// Renders `view` on `background` (the panels are translucent) and writes <area>/<name>.png; returns
// the path written, empty when it could not be written.
inline std::filesystem::path saveScreenshot(QWidget& view, const std::string& area, const std::string& name,
                                            const QColor& background = QColor(90, 110, 130)) {
  const auto folder = artifactDirectory() / area;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  QImage image(view.size() + QSize(24, 24), QImage::Format_ARGB32);
  image.fill(background);
  {
    QPainter painter(&image);
    view.render(&painter, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
  }
  const auto path = folder / (name + ".png");
  return image.save(QString::fromStdString(path.string())) ? path : std::filesystem::path();
}

// What an X server without a compositing manager shows of the window `window` over a desktop of `background`:
// inside the window's mask (all of it without one) its pixels with the alpha dropped, so that a see-through
// pixel is black; the desktop around it.
inline QImage shownWithoutCompositor(QWidget& window, const QColor& background = QColor(90, 110, 130)) {
  QImage drawn(window.size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  window.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
  QImage shown(window.size(), QImage::Format_RGB32);
  shown.fill(background);
  const QRegion visible = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
  for (const QRect& rect : visible.intersected(window.rect())) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) shown.setPixel(x, y, drawn.pixel(x, y) | 0xFF000000U);
    }
  }
  return shown;
}

// Writes shownWithoutCompositor(window) as <area>/<name>.png; returns the path written, empty when it could not be.
inline std::filesystem::path saveScreenshotWithoutCompositor(QWidget& window, const std::string& area,
                                                             const std::string& name) {
  const auto folder = artifactDirectory() / area;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto path = folder / (name + ".png");
  return shownWithoutCompositor(window).save(QString::fromStdString(path.string())) ? path : std::filesystem::path();
}

}  // namespace koravo::test
