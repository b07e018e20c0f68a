#include "Shell/WorkspaceLabel.h"

#include "Shell/WorkspaceTheme.h"

#include <QApplication>
#include <QEvent>

namespace vellicor {

WorkspaceLabel::WorkspaceLabel(QWidget* parent)
    : WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::body), WorkspaceTheme::primary(),
                     parent) {}

WorkspaceLabel::WorkspaceLabel(const QString& text, WorkspaceTextStyle style, QWidget* parent)
    : WorkspaceLabel(text, WorkspaceTheme::font(style), WorkspaceTheme::primary(), parent) {}

WorkspaceLabel::WorkspaceLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                               QWidget* parent)
    : QLabel(parent)
    , m_ink(ink) {
    // Texts come from stored rows and servers: never read them as markup.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyInk();
}

void WorkspaceLabel::setTextStyle(WorkspaceTextStyle style) {
    setFont(WorkspaceTheme::font(style));
}

void WorkspaceLabel::setInk(const WorkspaceColor& ink) {
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    applyInk();
}

void WorkspaceLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

QSize WorkspaceLabel::minimumSizeHint() const {
    const QSize natural = QLabel::minimumSizeHint();
    return wordWrap() ? QSize(0, natural.height()) : natural;
}

void WorkspaceLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyInk();
    }
}

void WorkspaceLabel::applyInk() {
    if (m_applyingInk) {
        return;
    }
    m_applyingInk = true;
    // The ink is resolved against the inherited palette, not this label's
    // own, whose text colour is the previous ink.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QColor color = m_ink.resolved(inherited);
    if (palette().color(QPalette::Active, QPalette::WindowText) != color) {
        // Only the two text roles are set, so every other role keeps
        // following the parent's palette.
        QColor disabled = color;
        disabled.setAlphaF(color.alphaF() * 0.45f);
        QPalette own;
        for (const auto role : {QPalette::WindowText, QPalette::Text}) {
            own.setColor(QPalette::Active, role, color);
            own.setColor(QPalette::Inactive, role, color);
            own.setColor(QPalette::Disabled, role, disabled);
        }
        setPalette(own);
    }
    m_applyingInk = false;
}

} // namespace vellicor
