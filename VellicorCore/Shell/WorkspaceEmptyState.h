#pragma once

#include <optional>

#include <QWidget>

namespace vellicor {

class WorkspaceLabel;
class WorkspaceSymbol;

// What a list or pane shows while it has nothing: a large symbol, a title
// and an optional description, centred in all the room offered.
// GUI thread only.
class WorkspaceEmptyState : public QWidget {
    Q_OBJECT

public:
    WorkspaceEmptyState(const QString& title, const QString& symbol,
                        std::optional<QString> description = std::nullopt, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDescription(const std::optional<QString>& description);

private:
    WorkspaceSymbol* m_symbol;
    WorkspaceLabel* m_title;
    WorkspaceLabel* m_description;
};

} // namespace vellicor
