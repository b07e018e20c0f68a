#pragma once

#include <optional>

#include <QWidget>

namespace vellicor {

class WorkspaceLabel;

// The header of a page: an optional eyebrow line (caption, secondary), the
// title (28 px, semibold) and an optional subtitle (callout, secondary,
// wrapping), 7 px apart. A given eyebrow keeps its line even when empty; an
// empty subtitle shows no line. GUI thread only.
class WorkspacePageHeader : public QWidget {
    Q_OBJECT

public:
    explicit WorkspacePageHeader(const QString& title, std::optional<QString> subtitle = std::nullopt,
                                 std::optional<QString> eyebrow = std::nullopt, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setEyebrow(const std::optional<QString>& eyebrow);

    WorkspaceLabel* titleLabel() const { return m_title; }

private:
    WorkspaceLabel* m_eyebrow;
    WorkspaceLabel* m_title;
    WorkspaceLabel* m_subtitle;
};

} // namespace vellicor
