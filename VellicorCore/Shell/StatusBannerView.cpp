/*
 * Builds a tinted banner entirely in the constructor, picking red or green from the error flag and
 * handing the text to a wrapping, selectable label.
 */
#include "Shell/StatusBannerView.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>

namespace vellicor {

StatusBannerView::StatusBannerView(const StatusBanner& banner, QWidget* parent)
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
    // Maximum makes the hinted width an upper limit: the banner can be squeezed narrower but does
    // not stretch to fill a row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(banner.text);
}

} // namespace vellicor
