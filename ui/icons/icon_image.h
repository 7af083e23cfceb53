// Renders the application's line icons (compiled into the Qt resources as "lucide-<name>.svg") as
// template images: the outline drawn in one colour, so it follows the palette where it is shown.
#pragma once

#include "KoravoCore/icons/icon.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace koravo {

// The resource path of an icon's SVG, ":/icons/lucide-<raw value>.svg".
QString iconResourcePath(Icon icon);
QString iconAssetResourcePath(const QString& assetName);

// The icon drawn in `foreground` (default: the application palette's text colour) on a transparent
// square of `size` points, at the device pixel ratio `dpr`. An asset that is missing gives an empty
// transparent image of that size. Every call makes a new image.
QImage templateImage(Icon icon, double size, const QColor& foreground = {}, double dpr = 1.0);
QImage templateImageForAsset(const QString& assetName, double size, const QColor& foreground = {},
                             double dpr = 1.0);

// The same as an icon for menus and the tray.
QIcon templateIcon(Icon icon, double size, const QColor& foreground = {});

}  // namespace koravo
