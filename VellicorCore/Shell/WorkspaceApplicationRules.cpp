#include "Shell/WorkspaceApplicationRules.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

namespace vellicor {

namespace {

// The controls a wheel turns: choosers, not the scroll bars that scroll.
bool turnsWithWheel(const QObject* object) {
    if (qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object)) {
        return true;
    }
    return qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object);
}

// The scroll area whose content holds `widget`, if any.
QAbstractScrollArea* enclosingScrollArea(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        if (area && area->viewport()->isAncestorOf(widget)) {
            return area;
        }
        if (parent->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// Scrolls the area around an unfocused chooser by the wheel's turn.
bool passWheelOn(QWidget* chooser, QWheelEvent* wheel) {
    auto* area = enclosingScrollArea(chooser);
    if (!area) {
        // Left to travel up to the parents as if the chooser were not there.
        wheel->ignore();
        return true;
    }
    QWidget* viewport = area->viewport();
    QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                       wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(viewport, &scroll);
    wheel->accept();
    return true;
}

bool isSheet(const QObject* object) {
    const auto* dialog = qobject_cast<const QDialog*>(object);
    return dialog && dialog->isWindow() && dialog->windowModality() == Qt::WindowModal;
}

} // namespace

void WorkspaceApplicationRules::install() {
    auto* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<WorkspaceApplicationRules*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    application->installEventFilter(new WorkspaceApplicationRules(application));
}

QSize WorkspaceApplicationRules::fittedSheetSize(QSize wanted, QSize minimum, QRect available) {
    const QSize room(available.width(), available.height() - windowFrameAllowance);
    return wanted.expandedTo(minimum).boundedTo(room);
}

QSize WorkspaceApplicationRules::sheetSize(QDialog* sheet, QRect available, int width) {
    if (auto* layout = sheet->layout()) {
        layout->activate();
    }
    if (sheet->testAttribute(Qt::WA_Resized)) {
        return fittedSheetSize(sheet->size(), sheet->minimumSize(), available);
    }
    QSize wanted = sheet->sizeHint();
    if (width > 0) {
        wanted.setWidth(width);
    }
    if (sheet->layout() && sheet->layout()->hasHeightForWidth()) {
        wanted.setHeight(sheet->layout()->totalHeightForWidth(wanted.width()));
    }
    return fittedSheetSize(wanted, sheet->minimumSize(), available);
}

QRect WorkspaceApplicationRules::screenArea(const QDialog* sheet) {
    const QWidget* anchor = sheet->parentWidget() ? sheet->parentWidget()->window() : sheet;
    const QScreen* screen = anchor->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void WorkspaceApplicationRules::resizeSheet(QDialog* sheet, QSize size, QRect available) {
    if (size == sheet->size()) {
        return;
    }
    const bool explicitSize = sheet->testAttribute(Qt::WA_Resized);
    sheet->resize(size);
    // Still the sheet's own size: shown again, it fits anew.
    sheet->setAttribute(Qt::WA_Resized, explicitSize);
    if (!sheet->isVisible()) {
        return;
    }
    // Grown while open, it stays on the screen with its title bar (its
    // height, or the allowance while the desktop has not said).
    const QRect frame = sheet->frameGeometry();
    const QRect client = sheet->geometry();
    const QPoint frameOffset = client.topLeft() - frame.topLeft();
    const int titleBar = frameOffset.y() > 0 ? frameOffset.y() : windowFrameAllowance;
    QRect placed = client;
    if (placed.bottom() > available.bottom()) {
        placed.moveBottom(available.bottom());
    }
    if (placed.top() - titleBar < available.top()) {
        placed.moveTop(available.top() + titleBar);
    }
    if (placed.topLeft() != client.topLeft()) {
        sheet->move(placed.topLeft() - frameOffset);
    }
}

void WorkspaceApplicationRules::fitToScreen(QDialog* sheet) {
    const QRect available = screenArea(sheet);
    if (!available.isEmpty()) {
        resizeSheet(sheet, sheetSize(sheet, available), available);
    }
}

bool WorkspaceApplicationRules::takesWheel(const QWidget* widget) {
    if (widget->hasFocus()) {
        return true;
    }
    const QWidget* focused = QApplication::focusWidget();
    return focused && widget->isAncestorOf(focused);
}

bool WorkspaceApplicationRules::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
        // A wheel over a control of wheel focus would focus it and then turn it.
        if (turnsWithWheel(watched)) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->focusPolicy() == Qt::WheelFocus) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
        }
        break;
    case QEvent::Wheel:
        if (turnsWithWheel(watched)) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!takesWheel(widget)) {
                return passWheelOn(widget, static_cast<QWheelEvent*>(event));
            }
        }
        break;
    case QEvent::Show:
        // Before the dialog centres itself over its parent, so it centres
        // at the size it opens with.
        if (!event->spontaneous() && isSheet(watched)) {
            fitToScreen(static_cast<QDialog*>(watched));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellicor
