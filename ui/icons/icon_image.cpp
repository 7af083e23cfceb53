/*
 * Draws SVG icons from the Qt resources as square images in one colour. An icon becomes an asset
 * name and then a resource path; the file's text is recoloured in memory before it is rendered.
 */
#include "ui/icons/icon_image.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace koravo {

QString iconAssetResourcePath(const QString& assetName) {
  return QStringLiteral(":/icons/%1.svg").arg(assetName);
}

namespace {

QString assetName(Icon icon) {
  const auto raw = rawValue(icon);
  return QStringLiteral("lucide-") + QString::fromUtf8(raw.data(), static_cast<int>(raw.size()));
}

}  // namespace

QString iconResourcePath(Icon icon) { return iconAssetResourcePath(assetName(icon)); }

QImage templateImageForAsset(const QString& assetName, double size, const QColor& foreground, double dpr) {
  // Rounded up so that a fractional size is not cut: 18 points at a ratio of 1.5 take 27 pixels. A
  // negative size counts as 0.
  const int pixels = std::max(0, static_cast<int>(std::ceil(size * dpr)));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before painting, so the painter below works in points rather than pixels.
  image.setDevicePixelRatio(dpr);

  QFile file(iconAssetResourcePath(assetName));
  if (pixels == 0 || !file.open(QIODevice::ReadOnly)) return image;
  const QColor colour =
      foreground.isValid() ? foreground : QGuiApplication::palette().color(QPalette::WindowText);
  // The Lucide outlines stroke in "currentColor", which the SVG renderer would draw black.
  QByteArray svg = file.readAll();
  // The hex name carries no alpha, so the colour's transparency is applied as the painter's
  // opacity instead.
  svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(colour.alphaF());
  renderer.render(&painter, QRectF(0, 0, size, size));
  return image;
}

QImage templateImage(Icon icon, double size, const QColor& foreground, double dpr) {
  return templateImageForAsset(assetName(icon), size, foreground, dpr);
}

QIcon templateIcon(Icon icon, double size, const QColor& foreground) {
  const double dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  // The colour and the resolution are fixed here; a later palette change does not reach this icon.
  return QIcon(QPixmap::fromImage(templateImage(icon, size, foreground, dpr)));
}

}  // namespace koravo
