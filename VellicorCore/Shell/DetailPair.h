#pragma once

#include <QWidget>

namespace vellicor {

class WorkspaceLabel;

// A label and its value, 4 px apart: the label in the caption font, bold,
// secondary; the value in the body font, wrapping, selectable so the user
// can copy it (the label is not). GUI thread only.
class DetailPair : public QWidget {
    Q_OBJECT

public:
    DetailPair(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    WorkspaceLabel* labelView() const { return m_label; }
    WorkspaceLabel* valueView() const { return m_value; }

private:
    WorkspaceLabel* m_label;
    WorkspaceLabel* m_value;
};

} // namespace vellicor
