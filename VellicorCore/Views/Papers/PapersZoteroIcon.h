#pragma once

#include "Views/Papers/PapersView.h"

#include <QWidget>

class QPainter;
class QRectF;

namespace vellicor {

// Draws the Zotero icon in one of its looks: the brand's red rounded
// square with its "Z", and a green tick (saved) or an orange mark (failed)
// in the lower right corner.
void paintPapersZoteroIcon(QPainter& painter, const QRectF& rect, PapersZoteroIconState state);

// The icon as a widget of a fixed side. GUI thread only.
class PapersZoteroIcon final : public QWidget {
    Q_OBJECT
public:
    PapersZoteroIcon(PapersZoteroIconState state, int side, QWidget* parent = nullptr);
    void setState(PapersZoteroIconState state);
    PapersZoteroIconState state() const { return m_state; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PapersZoteroIconState m_state;
    int m_side;
};

} // namespace vellicor
