/*
 * Keeps an integer and shows it as a label beside two buttons that move it by a step. Clicks go
 * through stepBy(), which clamps, stores, refreshes and then emits; the setters store and refresh
 * without emitting, so a caller can load a value without hearing it back as an edit. refresh()
 * brings the label and the buttons' enabled state in line with the value and range, so a change to
 * the value, range or formatter must end with it.
 */
#include "Shell/WorkspaceStepper.h"

#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vellicor {
namespace {

constexpr int stepperButtonWidth = 24;
constexpr int stepperButtonHeight = 22;

// One half of the stepper's pill: "−" rounds its left side, "+" its right.
class WorkspaceStepperButton : public QAbstractButton {
public:
    WorkspaceStepperButton(QString symbol, bool leading, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_leading(leading) {
        setFixedSize(stepperButtonWidth, stepperButtonHeight);
        setFocusPolicy(Qt::TabFocus);
        // Holding the button repeats its clicks, and so the steps, until refresh() disables it at
        // the end of the range.
        setAutoRepeat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outer edge is inset by half a pixel for the outline, while the inner one runs to the
        // widget's border: "−" spans x 0.5 to 24 and "+" 0 to 23.5, so the halves meet without a
        // gap.
        const QRectF box = QRectF(rect()).adjusted(m_leading ? 0.5 : 0.0, 0.5, m_leading ? 0.0 : -0.5, -0.5);
        const double radius = 6.0;
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        // Square off the inner side, where the two halves meet.
        QPainterPath inner;
        inner.addRect(m_leading ? box.adjusted(box.width() / 2, 0, 0, 0)
                                : box.adjusted(0, 0, -box.width() / 2, 0));
        // United into one outline; as two separate shapes, the stroke would also draw a line down
        // the middle of the button.
        path = path.united(inner);
        QColor fill = WorkspaceTheme::controlBackground().resolved(palette());
        if (isDown()) {
            fill = WorkspaceTheme::primary().withOpacity(0.12).resolved(palette());
        }
        painter.fillPath(path, fill);
        painter.setPen(QPen(WorkspaceTheme::primary().withOpacity(0.15).resolved(palette()), 1.0));
        painter.drawPath(path);
        QColor ink = WorkspaceTheme::primary().resolved(palette());
        if (!isEnabled()) {
            ink.setAlphaF(ink.alphaF() * 0.3f);
        }
        const QRectF glyph(QPointF(0, 0), QSizeF(12, 12));
        WorkspaceIcons::paint(painter, glyph.translated(rect().center() - glyph.center() + QPointF(0.5, 0.5)),
                              m_symbol, ink);
        if (hasFocus()) {
            painter.setPen(WorkspaceTheme::focusRingPen(palette()));
            painter.drawPath(path);
        }
    }

private:
    QString m_symbol;
    bool m_leading;
};

} // namespace

WorkspaceStepper::WorkspaceStepper(QWidget* parent)
    : QWidget(parent)
    , m_label(new WorkspaceLabel(QString(), WorkspaceTextStyle::body, this))
    , m_decrement(new WorkspaceStepperButton(QStringLiteral("minus"), true, this))
    , m_increment(new WorkspaceStepperButton(QStringLiteral("plus"), false, this)) {
    m_label->setObjectName(QStringLiteral("stepperLabel"));
    m_decrement->setObjectName(QStringLiteral("decrement"));
    m_increment->setObjectName(QStringLiteral("increment"));
    // Drawn as symbols; the signs are what assistive technology reads.
    m_decrement->setText(QStringLiteral("\u2212"));
    m_increment->setText(QStringLiteral("+"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_label);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(m_decrement);
    buttons->addWidget(m_increment);
    layout->addLayout(buttons);

    connect(m_decrement, &QAbstractButton::clicked, this, [this] { stepBy(-1); });
    connect(m_increment, &QAbstractButton::clicked, this, [this] { stepBy(1); });
    refresh();
}

// Bounds given in reverse are swapped, so (30, 1) means 1 to 30; std::clamp in stepBy() needs them
// in order. The value is left alone, so range and value can be set in either order.
void WorkspaceStepper::setRange(int minimum, int maximum) {
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    refresh();
}

void WorkspaceStepper::setStep(int step) {
    // A step of 0 would make the buttons do nothing, and a negative one would reverse them.
    m_step = std::max(1, step);
}

void WorkspaceStepper::setValue(int value) {
    m_value = value;
    refresh();
}

// The formatter is kept and called on each refresh, so whatever it captures must stay valid as
// long as it is set. An empty one brings the plain number back.
void WorkspaceStepper::setLabelFormatter(std::function<QString(int)> formatter) {
    m_formatter = std::move(formatter);
    refresh();
}

void WorkspaceStepper::stepBy(int direction) {
    // In 64 bits: a stored value near the ends of int must not overflow.
    const long long moved = static_cast<long long>(m_value) + static_cast<long long>(direction) * m_step;
    // From 28 with a step of 5 in the range 1 to 30, "+" gives 33, clamped to 30. The result lies
    // between two ints, so the cast loses nothing.
    const int next = static_cast<int>(std::clamp<long long>(moved, m_minimum, m_maximum));
    if (next == m_value) {
        return;
    }
    m_value = next;
    refresh();
    // Emitted last, so a receiver finds the value, label and buttons already up to date.
    emit valueEdited(m_value);
}

void WorkspaceStepper::refresh() {
    m_label->setText(m_formatter ? m_formatter(m_value) : QString::number(m_value));
    // Each button checks only its own bound, so a value outside the range can still be brought
    // back: 0 in the range 1 to 30 disables "−" and leaves "+" enabled.
    m_decrement->setEnabled(m_value > m_minimum);
    m_increment->setEnabled(m_value < m_maximum);
}

} // namespace vellicor
