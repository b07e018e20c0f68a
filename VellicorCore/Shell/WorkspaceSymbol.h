#pragma once

#include "Shell/WorkspaceColor.h"

#include <QWidget>

namespace vellicor {

// One symbol of `WorkspaceIcons`, drawn square at a fixed size in a tint
// resolved against this widget's palette. GUI thread only.
class WorkspaceSymbol : public QWidget {
    Q_OBJECT

public:
    WorkspaceSymbol(const QString& symbol, int pixelSize, const WorkspaceColor& tint,
                    QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTint(const WorkspaceColor& tint);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
    WorkspaceColor m_tint;
};

} // namespace vellicor
