/*
 * Shows a title above a filled, rounded box that holds the text. Both labels are made once in the
 * constructor, and the setters only replace their text.
 */
#include "Shell/DetailBlock.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

DetailBlock::DetailBlock(const QString& title, const QString& content, QWidget* parent)
    : QWidget(parent)
    , m_title(new WorkspaceLabel(title, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                 WorkspaceTheme::secondary(), this))
    , m_content(nullptr) {
    m_title->setObjectName(QStringLiteral("detailTitle"));
    auto* box = new WorkspaceRoundedBox(this);
    box->setFill(WorkspaceTheme::textBackground());
    box->setCornerRadius(10);
    // Created here and not in the initialiser list because its parent is the box, which has to
    // exist first; the member is null until then.
    m_content = new WorkspaceLabel(
        content,
        WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Normal, WorkspaceFontDesign::monospaced),
        WorkspaceTheme::primary(), box);
    m_content->setObjectName(QStringLiteral("detailContent"));
    m_content->setWordWrap(true);
    m_content->setSelectable(true);
    // This layout belongs to the box and keeps the text off its edge; the one below stacks title
    // and box without outer margins, so the block lines up with its neighbours.
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    boxLayout->addWidget(m_content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(box);
}

void DetailBlock::setTitle(const QString& title) {
    m_title->setText(title);
}

void DetailBlock::setContent(const QString& content) {
    m_content->setText(content);
}

} // namespace vellicor
