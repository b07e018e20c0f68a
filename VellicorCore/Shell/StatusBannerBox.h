#pragma once

#include "Shell/StatusBanner.h"
#include "Shell/WorkspaceRoundedBox.h"

namespace vellicor {

class WorkspaceLabel;

// One banner of the global banner area: its text (13 px, medium) inset 14
// px across and 10 px down on a rounded rectangle (radius 12), green for a
// success and red for an error at 16 %, outlined at 30 %. As wide as its
// text, up to the room offered. GUI thread only.
class StatusBannerBox final : public WorkspaceRoundedBox {
    Q_OBJECT
public:
    explicit StatusBannerBox(const StatusBanner& banner, QWidget* parent = nullptr);

    const StatusBanner& banner() const { return m_banner; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StatusBanner m_banner;
    WorkspaceLabel* m_label;
};

} // namespace vellicor
