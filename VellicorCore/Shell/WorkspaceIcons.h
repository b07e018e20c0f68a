#pragma once

#include "Shell/WorkspaceColor.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace vellicor {

// The icons of the pages, by the symbol names the pages use ("doc.text",
// "checkmark.circle"). Each symbol is drawn from the desktop icon theme's
// monochrome ("-symbolic") icon when the theme has a matching one, and from
// the kit's own drawing (shipped as a Qt resource) otherwise, always in one
// colour, so icons take the colours the pages give them. GUI thread only.
class WorkspaceIcons {
public:
    WorkspaceIcons() = delete;

    // Every symbol the kit can draw; each has a drawing of its own.
    static QStringList symbolNames();
    static bool hasSymbol(const QString& symbol);
    // The theme icon tried first for the symbol; empty when none matches.
    static QString themeIconName(const QString& symbol);

    // Looks every symbol's theme icon up once. The first lookup reads the
    // icon theme's index files, tens of milliseconds with a large theme;
    // the program does it before its window shows, so no first paint or
    // click pays for it. Later lookups are answered from Qt's cache.
    static void lookUpThemeIcons();

    // The symbol as an icon drawn in `tint`, resolved against the
    // application palette whenever it is drawn (so it follows a switch
    // between light and dark); disabled icons are drawn fainter. An unknown
    // symbol gives a null icon.
    static QIcon icon(const QString& symbol, const WorkspaceColor& tint);
    static QIcon icon(const QString& symbol);

    // The symbol drawn in `color` at `pixelSize` device pixels (transparent
    // where nothing is drawn); a null image for an unknown symbol.
    static QImage render(const QString& symbol, const QSize& pixelSize, const QColor& color);
    // Draws the symbol into `rect` of the painter, for widgets that draw it
    // with their own palette.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color);
};

} // namespace vellicor
