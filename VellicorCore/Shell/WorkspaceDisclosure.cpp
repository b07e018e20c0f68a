/*
 * Stacks a clickable header above a content widget and shows or hides the content from a single
 * expanded flag. Header clicks and setExpanded both change the flag and then call refresh, which
 * brings the chevron and the content into line with it; only the click path emits the signal. The
 * initializers build on one another, so the order in which the members are declared matters.
 */
#include "Shell/WorkspaceDisclosure.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vellicor {
namespace {

// The header: a flat button whose children draw the chevron and the label.
class WorkspaceDisclosureHeader : public QAbstractButton {
public:
    explicit WorkspaceDisclosureHeader(QWidget* parent)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // Tab can reach the header but a mouse click does not focus it, so clicking brings up no
        // focus ring.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The size comes from the row of children. The header exists before its layout does, hence the
    // check for null.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // Draws only the focus ring; the button's own text is never painted, as the title label shows
    // it.
    void paintEvent(QPaintEvent*) override {
        if (hasFocus()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(WorkspaceTheme::focusRingPen(palette()));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
};

} // namespace

WorkspaceDisclosure::WorkspaceDisclosure(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_header(new WorkspaceDisclosureHeader(this))
    , m_headerRow(new QHBoxLayout(m_header))
    , m_chevron(
          new WorkspaceSymbol(QStringLiteral("chevron.right"), 12, WorkspaceTheme::secondary(), m_header))
    , m_title(new WorkspaceLabel(title, WorkspaceTextStyle::body, m_header))
    , m_contentWidget(new QWidget(this))
    , m_content(new QVBoxLayout(m_contentWidget)) {
    m_header->setObjectName(QStringLiteral("disclosureHeader"));
    m_header->setText(title);
    m_title->setObjectName(QStringLiteral("disclosureTitle"));
    m_contentWidget->setObjectName(QStringLiteral("disclosureContent"));
    // Lets clicks on the chevron and title fall through to the header button beneath them.
    for (QWidget* child : {static_cast<QWidget*>(m_chevron), static_cast<QWidget*>(m_title)}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_headerRow->setContentsMargins(0, 2, 0, 2);
    m_headerRow->setSpacing(6);
    m_headerRow->addWidget(m_chevron);
    m_headerRow->addWidget(m_title, 1);
    // The left indent of 18 equals the 12 given to the chevron plus the row's spacing of 6.
    m_content->setContentsMargins(18, 8, 0, 0);
    m_content->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_contentWidget);

    connect(m_header, &QAbstractButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        // Refreshed before the signal, so listeners find the content already shown or hidden.
        refresh();
        emit expandedChanged(m_expanded);
    });
    refresh();
}

void WorkspaceDisclosure::setTitle(const QString& title) {
    m_header->setText(title);
    m_title->setText(title);
}

// The title is hidden rather than deleted, so setTitle and titleLabel stay valid. The label
// becomes a child of the header, and clicks on it, including on its own children, toggle the
// group.
void WorkspaceDisclosure::setLabelWidget(QWidget* label) {
    m_title->hide();
    label->setParent(m_header);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_headerRow->addWidget(label, 1);
}

void WorkspaceDisclosure::setExpanded(bool expanded) {
    m_expanded = expanded;
    refresh();
}

void WorkspaceDisclosure::refresh() {
    m_chevron->setSymbol(m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    // A hidden widget takes no room in the layout, so collapsing shrinks the group to its header.
    // The content's widgets stay alive.
    m_contentWidget->setVisible(m_expanded);
}

} // namespace vellicor
