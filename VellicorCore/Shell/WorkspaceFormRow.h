#pragma once

#include <optional>

#include <QWidget>

namespace vellicor {

class WorkspaceLabel;

// A labelled field of a form: the title (callout, medium) 7 px above the
// field, and an optional note under it (caption, secondary, wrapping).
// The row takes ownership of the field. GUI thread only.
class WorkspaceFormRow : public QWidget {
    Q_OBJECT

public:
    WorkspaceFormRow(const QString& title, QWidget* field, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setNote(const std::optional<QString>& note);
    QWidget* field() const { return m_field; }

private:
    WorkspaceLabel* m_title;
    QWidget* m_field;
    WorkspaceLabel* m_note;
};

} // namespace vellicor
