#include "Shell/WorkspaceSheet.h"

#include "Shell/WorkspaceApplicationRules.h"

#include <algorithm>

#include <QEvent>
#include <QVBoxLayout>

namespace vellicor {

WorkspaceSheet::WorkspaceSheet(const QString& title, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
}

WorkspaceSheet* WorkspaceSheet::holding(QWidget* content, QWidget* parent) {
    auto* sheet = new WorkspaceSheet(content->windowTitle(), parent);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return sheet;
}

void WorkspaceSheet::setIdealWidth(int width) {
    m_idealWidth = width;
    updateGeometry();
}

QSize WorkspaceSheet::sizeHint() const {
    QSize hint = QDialog::sizeHint();
    if (m_idealWidth > 0) {
        hint.setWidth(std::max(m_idealWidth, minimumSizeHint().width()));
        if (layout() && layout()->hasHeightForWidth()) {
            hint.setHeight(layout()->totalHeightForWidth(hint.width()));
        }
    }
    return hint;
}

bool WorkspaceSheet::event(QEvent* event) {
    // Handled first, so the layout is up to date with the new content.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const QRect available = WorkspaceApplicationRules::screenArea(this);
        if (!available.isEmpty()) {
            // Only a change of what the content asks for resizes the sheet;
            // a new text of the same height leaves a size the user chose.
            // The width stays as it opened.
            const QSize wanted = WorkspaceApplicationRules::sheetSize(this, available, width());
            if (wanted != m_contentSize) {
                m_contentSize = wanted;
                WorkspaceApplicationRules::resizeSheet(this, wanted, available);
            }
        }
    }
    return handled;
}

void WorkspaceSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The application's rules fitted the sheet as it opened.
    const QRect available = WorkspaceApplicationRules::screenArea(this);
    m_contentSize =
        available.isEmpty() ? size() : WorkspaceApplicationRules::sheetSize(this, available, width());
}

} // namespace vellicor
