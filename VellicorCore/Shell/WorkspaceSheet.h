#pragma once

#include <QDialog>
#include <QSize>

namespace vellicor {

// A sheet of the program: a window-modal dialog over the window it belongs
// to, titled with what it is. The desktop adds the program's name to a
// window's title, so the sheet reads "删除工作流 — Mosswick"; an untitled
// one would read only "Mosswick", so every sheet is built from this class
// and names itself here. It opens at its content's size within the screen
// (WorkspaceApplicationRules) and, while open, takes its content's new size
// when that changes (a form replaces a choice, a notice appears) within the
// same bounds; a size the user gave it stays until then, and a sheet that
// set its own size with `resize` keeps it. Escape closes it through
// QDialog's own handling. GUI thread only.
class WorkspaceSheet : public QDialog {
    Q_OBJECT
public:
    // `title` is what the sheet is ("删除工作流"); a sheet whose title
    // follows its content (adding or editing) sets it with setWindowTitle
    // whenever the content changes.
    explicit WorkspaceSheet(const QString& title, QWidget* parent = nullptr);

    // A sheet holding `content` from edge to edge, titled with the content's
    // own window title (content made for a sheet names itself with
    // setWindowTitle). Takes ownership of `content`.
    static WorkspaceSheet* holding(QWidget* content, QWidget* parent);

    // The width the sheet opens at when its content needs no more; without
    // one it opens at its content's preferred width.
    void setIdealWidth(int width);
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_idealWidth = 0;
    // The size the content asked for when last measured.
    QSize m_contentSize;
};

} // namespace vellicor
