#pragma once

#include <QWidget>

namespace vellicor {

class WorkspaceLabel;

// A titled block of technical text, 4 px apart: the title in the caption
// font, bold, secondary; the content in the monospaced caption font,
// wrapping and selectable, 10 px inside a rounded rectangle (radius 10) of
// the text background colour, as wide as offered. GUI thread only.
class DetailBlock : public QWidget {
    Q_OBJECT

public:
    DetailBlock(const QString& title, const QString& content, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setContent(const QString& content);
    WorkspaceLabel* contentView() const { return m_content; }

private:
    WorkspaceLabel* m_title;
    WorkspaceLabel* m_content;
};

} // namespace vellicor
