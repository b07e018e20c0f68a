/*
 * Stacks three labels in a column to make the head of a page. All three are created once and then
 * only change text and visibility. The optional texts start empty and pass through `setSubtitle`
 * and `setEyebrow` at the end of the constructor, so first values and later changes follow the
 * same rules.
 */
#include "Shell/WorkspacePageHeader.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace vellicor {

WorkspacePageHeader::WorkspacePageHeader(const QString& title, std::optional<QString> subtitle,
                                         std::optional<QString> eyebrow, QWidget* parent)
    : QWidget(parent)
    , m_eyebrow(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                   WorkspaceTheme::secondary(), this))
    , m_title(new WorkspaceLabel(title, WorkspaceTheme::systemFont(28, QFont::DemiBold),
                                 WorkspaceTheme::primary(), this))
    , m_subtitle(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                    WorkspaceTheme::secondary(), this)) {
    m_eyebrow->setObjectName(QStringLiteral("eyebrow"));
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    // An empty eyebrow still takes its line, so headers with and without a
    // workflow name line up.
    m_eyebrow->setMinimumHeight(QFontMetrics(m_eyebrow->font()).height());
    m_subtitle->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(m_eyebrow);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    setSubtitle(subtitle);
    setEyebrow(eyebrow);
}

void WorkspacePageHeader::setTitle(const QString& title) {
    m_title->setText(title);
}

void WorkspacePageHeader::setSubtitle(const std::optional<QString>& subtitle) {
    m_subtitle->setText(subtitle.value_or(QString()));
    // Null and empty both hide the line together with its gap, which leaves the title as the last
    // row.
    m_subtitle->setVisible(subtitle.has_value() && !subtitle->isEmpty());
}

void WorkspacePageHeader::setEyebrow(const std::optional<QString>& eyebrow) {
    m_eyebrow->setText(eyebrow.value_or(QString()));
    // Only null hides this line. An empty text keeps a blank one at the minimum height set in the
    // constructor, so the title stands as low as under a filled eyebrow.
    m_eyebrow->setVisible(eyebrow.has_value());
}

} // namespace vellicor
