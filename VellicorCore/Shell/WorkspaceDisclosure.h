#pragma once

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;
class WorkspaceSymbol;

// A disclosure group: a header row (a chevron pointing right when collapsed
// and down when expanded, then the title or a label widget of the page's
// own) that shows and hides the content below it. Starts collapsed. A click
// on the header (the button named "disclosureHeader") toggles it and emits
// `expandedChanged`; `setExpanded` never emits. GUI thread only.
class WorkspaceDisclosure : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceDisclosure(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    WorkspaceLabel* titleLabel() const { return m_title; }
    // Puts `label` in place of the title (rows with badges and dates).
    void setLabelWidget(QWidget* label);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    QAbstractButton* header() const { return m_header; }
    QWidget* contentWidget() const { return m_contentWidget; }
    QVBoxLayout* contentLayout() const { return m_content; }

signals:
    void expandedChanged(bool expanded);

private:
    void refresh();

    QAbstractButton* m_header;
    QHBoxLayout* m_headerRow;
    WorkspaceSymbol* m_chevron;
    WorkspaceLabel* m_title;
    QWidget* m_contentWidget;
    QVBoxLayout* m_content;
    bool m_expanded = false;
};

} // namespace vellicor
