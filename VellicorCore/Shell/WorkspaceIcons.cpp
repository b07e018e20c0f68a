/*
 * Turns a symbol name into a one-colour picture, taken from the desktop theme's icon or from a
 * bundled SVG. One sorted table tells whether a name is known and which theme icon to try.
 * `render` draws the picture, recolours it and keeps it in Qt's pixmap cache; `paint` and the icon
 * engine both get their pixels from it. Parsed SVGs stay in a function-local map. Neither store is
 * guarded by a lock here, which is why calls belong on the GUI thread.
 */
#include "Shell/WorkspaceIcons.h"

#include "Shell/WorkspaceIconEngine.h"
#include "Shell/WorkspaceTheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The drawings are a Qt resource of this static library; nothing refers to
// its object file, so it is registered by hand (outside any namespace).
static void registerWorkspaceIconResources() {
    // The macro declares the resource's initialiser in the enclosing scope, so inside a namespace
    // it would name a function that does not exist and linking would fail.
    Q_INIT_RESOURCE(WorkspaceIcons);
}

namespace vellicor {
namespace {

// Both views point at string literals, which live as long as the program, so the table can be
// built at compile time.
struct SymbolEntry {
    std::string_view symbol;
    // The freedesktop icon with the same meaning, "" where none is close enough.
    std::string_view themeIcon;
};

// Sorted by symbol. Only icons whose meaning matches come from the theme;
// the others are always the kit's drawings.
constexpr std::array symbolTable{
    SymbolEntry{"arrow.clockwise", "view-refresh-symbolic"},
    SymbolEntry{"arrow.down", "go-down-symbolic"},
    SymbolEntry{"arrow.down.to.line", ""},
    SymbolEntry{"arrow.right.circle", ""},
    SymbolEntry{"arrow.up", "go-up-symbolic"},
    SymbolEntry{"arrow.up.right.square", ""},
    SymbolEntry{"book.closed", ""},
    SymbolEntry{"books.vertical", ""},
    SymbolEntry{"books.vertical.fill", ""},
    SymbolEntry{"brain", ""},
    SymbolEntry{"chart.bar.doc.horizontal", ""},
    SymbolEntry{"checkmark", "object-select-symbolic"},
    SymbolEntry{"checkmark.circle", ""},
    SymbolEntry{"checkmark.circle.fill", ""},
    SymbolEntry{"chevron.down", "pan-down-symbolic"},
    SymbolEntry{"chevron.left", "go-previous-symbolic"},
    SymbolEntry{"chevron.right", "go-next-symbolic"},
    SymbolEntry{"circle.dashed", ""},
    SymbolEntry{"circle.dotted", ""},
    SymbolEntry{"clock", ""},
    SymbolEntry{"clock.arrow.circlepath", "document-open-recent-symbolic"},
    SymbolEntry{"cloud", "weather-overcast-symbolic"},
    SymbolEntry{"doc.richtext", ""},
    SymbolEntry{"doc.text", "text-x-generic-symbolic"},
    SymbolEntry{"doc.text.magnifyingglass", ""},
    SymbolEntry{"ellipsis", "view-more-symbolic"},
    SymbolEntry{"exclamationmark", ""},
    SymbolEntry{"exclamationmark.circle", "dialog-warning-symbolic"},
    SymbolEntry{"gearshape", "emblem-system-symbolic"},
    SymbolEntry{"info.circle", "dialog-information-symbolic"},
    SymbolEntry{"key", "dialog-password-symbolic"},
    SymbolEntry{"laptopcomputer", "computer-symbolic"},
    SymbolEntry{"link", "insert-link-symbolic"},
    SymbolEntry{"list.bullet.rectangle.portrait", ""},
    SymbolEntry{"lock", "changes-prevent-symbolic"},
    SymbolEntry{"magnifyingglass", "edit-find-symbolic"},
    SymbolEntry{"minus", "list-remove-symbolic"},
    SymbolEntry{"minus.circle", ""},
    SymbolEntry{"newspaper", ""},
    SymbolEntry{"person.crop.circle", "avatar-default-symbolic"},
    SymbolEntry{"play", "media-playback-start-symbolic"},
    SymbolEntry{"plus", "list-add-symbolic"},
    SymbolEntry{"point.3.connected.trianglepath.dotted", ""},
    SymbolEntry{"rectangle.and.pencil.and.ellipsis", ""},
    SymbolEntry{"scope", ""},
    SymbolEntry{"sparkle.magnifyingglass", ""},
    SymbolEntry{"square.and.arrow.down", ""},
    SymbolEntry{"square.stack.3d.up", ""},
    SymbolEntry{"tablecells", "x-office-spreadsheet-symbolic"},
    SymbolEntry{"tray.and.arrow.down", ""},
    SymbolEntry{"tray.full", ""},
    SymbolEntry{"xmark", "window-close-symbolic"},
    SymbolEntry{"xmark.circle.fill", ""},
};

// A binary search, so an entry added out of order can make symbols unfindable. The order is by
// byte, where a full stop comes before letters: "book.closed" stands before "books.vertical". The
// result points into the static table and stays valid.
const SymbolEntry* findSymbolEntry(const QString& symbol) {
    const QByteArray key = symbol.toUtf8();
    // This only views the bytes held by `key`, which must therefore outlive the search.
    const std::string_view wanted(key.constData(), static_cast<std::size_t>(key.size()));
    const auto found = std::lower_bound(
        symbolTable.begin(), symbolTable.end(), wanted,
        [](const SymbolEntry& entry, std::string_view value) { return entry.symbol < value; });
    // `lower_bound` gives the first entry not less than the name, which for an unknown name is
    // just a neighbour: "cloc" lands on "clock" and is turned down by the comparison.
    return found != symbolTable.end() && found->symbol == wanted ? &*found : nullptr;
}

QString qStringOfView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ensureIconResources() {
    // The initialiser of a static local runs on the first call only, so later calls cost no second
    // registration.
    static const bool registered = [] {
        registerWorkspaceIconResources();
        return true;
    }();
    (void)registered;
}

// The kit's drawing of a symbol, read and parsed once: a symbol is drawn at
// several sizes and in several colours.
QSvgRenderer& kitDrawing(const QString& symbol) {
    // Entries are not removed, so a returned reference stays valid while other symbols are added.
    // `render` looks the name up in the table before it calls, which limits the map to one entry
    // per known symbol.
    static std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> drawings;
    auto& drawing = drawings[symbol];
    if (!drawing) {
        ensureIconResources();
        drawing = std::make_unique<QSvgRenderer>(QStringLiteral(":/vellicor/icons/%1.svg").arg(symbol));
    }
    return *drawing;
}

} // namespace

QStringList WorkspaceIcons::symbolNames() {
    QStringList names;
    for (const auto& entry : symbolTable) {
        names.append(qStringOfView(entry.symbol));
    }
    return names;
}

bool WorkspaceIcons::hasSymbol(const QString& symbol) {
    return findSymbolEntry(symbol) != nullptr;
}

QString WorkspaceIcons::themeIconName(const QString& symbol) {
    const auto* entry = findSymbolEntry(symbol);
    // Empty for an unknown symbol as well as for a known one without a theme icon; `hasSymbol`
    // tells the two apart.
    return entry ? qStringOfView(entry->themeIcon) : QString();
}

void WorkspaceIcons::lookUpThemeIcons() {
    for (const auto& entry : symbolTable) {
        if (!entry.themeIcon.empty()) {
            QIcon::hasThemeIcon(qStringOfView(entry.themeIcon));
        }
    }
}

QIcon WorkspaceIcons::icon(const QString& symbol, const WorkspaceColor& tint) {
    if (!hasSymbol(symbol)) {
        return {};
    }
    // The `QIcon` takes ownership of the engine and deletes it.
    return QIcon(new WorkspaceIconEngine(symbol, tint));
}

QIcon WorkspaceIcons::icon(const QString& symbol) {
    return icon(symbol, WorkspaceTheme::primary());
}

QImage WorkspaceIcons::render(const QString& symbol, const QSize& pixelSize, const QColor& color) {
    const auto* entry = findSymbolEntry(symbol);
    // A width or height of zero or less also gives a null image, before anything is cached.
    if (!entry || pixelSize.isEmpty()) {
        return {};
    }
    const QString themeName = qStringOfView(entry->themeIcon);
    // Asked again at each call, so a symbol can move between the theme's icon and the kit's
    // drawing when the icon theme changes.
    const bool fromTheme = !themeName.isEmpty() && QIcon::hasThemeIcon(themeName);
    // The key names what the pixels depend on: symbol, source, size and colour with its alpha. The
    // kit's "doc.text" at 32 by 16 in opaque red ends in "doc.text:kit:32x16:ffff0000". With the
    // theme's name in the key, a picture from the former theme is not found after a switch.
    const QString cacheKey = QStringLiteral("vellicor-symbol:%1:%2:%3x%4:%5")
                                 .arg(symbol, fromTheme ? QIcon::themeName() : QStringLiteral("kit"))
                                 .arg(pixelSize.width())
                                 .arg(pixelSize.height())
                                 .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) {
        return cached.toImage();
    }

    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds undefined pixels, and the recolouring below relies on zero alpha
    // wherever nothing is drawn.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is cached and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (fromTheme) {
            QIcon::fromTheme(themeName).paint(&painter, image.rect());
        } else {
            // A square drawing, centred in a rectangle of another shape.
            const int side = std::min(pixelSize.width(), pixelSize.height());
            // At 32 by 16 the side is 16, and the drawing starts 8 pixels from the left and 0 from
            // the top.
            kitDrawing(symbol).render(&painter, QRectF((pixelSize.width() - side) / 2.0,
                                                       (pixelSize.height() - side) / 2.0, side, side));
        }
        // One colour: keep the drawing's coverage, replace its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Source-in multiplies the new colour by the alpha already in the image, which keeps
        // smooth edges: a half-covered pixel filled with a colour of alpha 0.4 ends at 0.2.
        painter.fillRect(image.rect(), color);
    }
    // The cache has a size limit and may refuse or drop an entry; that costs only a redraw, since
    // the image is returned either way.
    QPixmapCache::insert(cacheKey, QPixmap::fromImage(image));
    return image;
}

void WorkspaceIcons::paint(QPainter& painter, const QRectF& rect, const QString& symbol,
                           const QColor& color) {
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so the image has no fewer pixels than the rectangle covers: 15 at a ratio of 1.25
    // is 18.75, so 19 are rendered and then fitted smoothly into `rect`.
    const QSize pixels(static_cast<int>(std::ceil(rect.width() * scale)),
                       static_cast<int>(std::ceil(rect.height() * scale)));
    const QImage image = render(symbol, pixels, color);
    if (!image.isNull()) {
        // Saved and restored so that the caller's render hints are left as they were.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, image);
        painter.restore();
    }
}

} // namespace vellicor
