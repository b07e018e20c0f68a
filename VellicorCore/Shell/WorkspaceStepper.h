#pragma once

#include <functional>

#include <QWidget>

class QAbstractButton;

namespace vellicor {

class WorkspaceLabel;

// A stepper over a closed range: its label, then a "−" and a "+" button
// (named "decrement" and "increment"). It shows the value it is given as
// it is, even outside the range, and never writes it back by merely showing
// it; only a click changes the value: by one step, clamped into the range
// (a stored 35 of the range 1 to 30 becomes 30 on "−"). A button is disabled
// when its direction cannot move the value further. GUI thread only.
class WorkspaceStepper : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceStepper(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setStep(int step);
    // Never emits and never clamps.
    void setValue(int value);
    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // The label's text for a value (e.g. "最多 3 篇"); called again whenever
    // the value changes. Without one the label shows the number.
    void setLabelFormatter(std::function<QString(int)> formatter);
    WorkspaceLabel* label() const { return m_label; }
    QAbstractButton* decrementButton() const { return m_decrement; }
    QAbstractButton* incrementButton() const { return m_increment; }

signals:
    // The user clicked "−" or "+": the new value, inside the range.
    void valueEdited(int value);

private:
    void stepBy(int direction);
    void refresh();

    WorkspaceLabel* m_label;
    QAbstractButton* m_decrement;
    QAbstractButton* m_increment;
    std::function<QString(int)> m_formatter;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_step = 1;
    int m_value = 0;
};

} // namespace vellicor
