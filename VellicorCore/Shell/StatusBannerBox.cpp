/*
 * Shows a banner whose width follows both its text and the parent's current width. The constructor
 * sets the colours once from the banner and watches the parent; each parent resize invalidates the
 * geometry, which makes the layout ask sizeHint again.
 */
#include "Shell/StatusBannerBox.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace vellicor {

StatusBannerBox::StatusBannerBox(const StatusBanner& banner, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_banner(banner)
    , m_label(new WorkspaceLabel(banner.text, WorkspaceTheme::systemFont(13, QFont::Medium),
                                 WorkspaceTheme::primary(), this)) {
    const auto tint = banner.isError ? WorkspaceTheme::red() : WorkspaceTheme::green();
    setFill(tint.withOpacity(0.16));
    setStroke(tint.withOpacity(0.30));
    setCornerRadius(12);
    m_label->setWordWrap(true);
    m_label->setSelectable(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(banner.text);
    // Only the parent given here is watched; a box moved to another parent later would not follow
    // that one's resizes.
    if (parent) {
        parent->installEventFilter(this);
    }
}

QSize StatusBannerBox::sizeHint() const {
    // As wide as the text on one line, but never wider than the area: a
    // longer text wraps.
    const auto margins = layout()->contentsMargins();
    // With 14 px margins, a 200 px text gives 200 + 28 + 2 = 230 px. In a 220 px area with 10 px
    // side margins the width is cut to 200 and the text wraps.
    const int natural =
        m_label->fontMetrics().horizontalAdvance(m_banner.text) + margins.left() + margins.right() + 2;
    int width = natural;
    if (const auto* area = parentWidget()) {
        const auto areaMargins = area->layout() ? area->layout()->contentsMargins() : QMargins();
        width = std::min(natural, area->width() - areaMargins.left() - areaMargins.right());
    }
    // The floor keeps the width usable while the parent is still very narrow, and heightForWidth
    // never receives zero or a negative value.
    width = std::max(width, 80);
    return {width, heightForWidth(width)};
}

bool StatusBannerBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        updateGeometry();
    }
    // The resize is only observed here; the base class decides whether the event goes on to the
    // parent.
    return WorkspaceRoundedBox::eventFilter(watched, event);
}

} // namespace vellicor
