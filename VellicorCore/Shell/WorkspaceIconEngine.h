#pragma once

#include "Shell/WorkspaceColor.h"

#include <QIconEngine>

namespace vellicor {

// Draws one workspace symbol at any size, tinted with a colour resolved
// against the application palette at each paint (see `WorkspaceIcons`).
class WorkspaceIconEngine : public QIconEngine {
public:
    WorkspaceIconEngine(QString symbol, WorkspaceColor tint);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;
    bool isNull() override;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_symbol;
    WorkspaceColor m_tint;
};

} // namespace vellicor
