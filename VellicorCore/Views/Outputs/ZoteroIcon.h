#pragma once

#include <QWidget>

class QPainter;
class QRectF;

namespace vellicor {

// The state of one item's Zotero action, as its badge tells it.
enum class ZoteroActionState { setupRequired, ready, saved, failed };

// The Zotero application's icon (see ZoteroIconSource), or the red
// "books.vertical.fill" symbol without Zotero, fitted into `rect` at
// `opacity`.
void paintZoteroIcon(QPainter& painter, const QRectF& rect, double opacity);
// The action icon in `rect` (a square is used): a tinted circle, the Zotero
// icon at 0.68 of the side and the state's badge 0.26 of the side right and
// down of the centre.
void paintZoteroActionIcon(QPainter& painter, const QRectF& rect, ZoteroActionState state);

// Repaints `widget` once the Zotero icon has been read (see
// ZoteroIconSource), for a widget that paints it. GUI thread only.
void repaintOnZoteroIcon(QWidget* widget);

// The badge's symbol size in points: 0.32 of the side, at least 11.
double zoteroBadgeFontSize(double side);

// The icon alone, `size` × `size` at `opacity`. GUI thread only.
class ZoteroIcon final : public QWidget {
    Q_OBJECT
public:
    ZoteroIcon(double size, double opacity, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    double m_opacity;
};

// The icon of a Zotero action with its state's tint and badge, `size` ×
// `size`. GUI thread only.
class ZoteroActionIcon final : public QWidget {
    Q_OBJECT
public:
    ZoteroActionIcon(ZoteroActionState state, double size, QWidget* parent = nullptr);
    void setState(ZoteroActionState state);
    ZoteroActionState state() const { return m_state; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZoteroActionState m_state;
    double m_size;
};

} // namespace vellicor
