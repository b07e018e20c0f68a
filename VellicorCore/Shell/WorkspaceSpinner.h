#pragma once

#include "Shell/WorkspaceControlSize.h"

#include <QBasicTimer>
#include <QWidget>

namespace vellicor {

// An indeterminate progress indicator: twelve spokes turning in the
// secondary colour, 10, 16, 20 or 32 px across by control size. It animates
// only while shown. GUI thread only.
class WorkspaceSpinner : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceSpinner(WorkspaceControlSize size = WorkspaceControlSize::regular,
                              QWidget* parent = nullptr);

    bool isAnimating() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_side;
    int m_phase = 0;
    QBasicTimer m_timer;
};

} // namespace vellicor
