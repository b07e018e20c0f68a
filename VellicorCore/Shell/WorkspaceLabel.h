#pragma once

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceTextStyle.h"

#include <QLabel>

namespace vellicor {

// A text of the workspace: a label in one of the theme's fonts, drawn in a
// `WorkspaceColor` ("ink") that is resolved again whenever the palette it
// inherits changes. Shows its text unchanged (plain text, never markup).
// GUI thread only.
class WorkspaceLabel : public QLabel {
    Q_OBJECT

public:
    explicit WorkspaceLabel(QWidget* parent = nullptr);
    WorkspaceLabel(const QString& text, WorkspaceTextStyle style, QWidget* parent = nullptr);
    WorkspaceLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                   QWidget* parent = nullptr);

    void setTextStyle(WorkspaceTextStyle style);
    void setInk(const WorkspaceColor& ink);
    const WorkspaceColor& ink() const { return m_ink; }
    // Lets the user select and copy the text with the mouse and keyboard.
    void setSelectable(bool selectable);

    // A wrapping label asks for no minimum width: a word too long for any
    // line (a key, an address in an error) is cut at the label's edge
    // instead of widening the page.
    QSize minimumSizeHint() const override;

    // A one-line label may draw its text smaller, down to `scale` (0 to 1)
    // of its font, before the text is cut at its edge; the baseline stays
    // where the full-size text would stand. 1 (the default) never shrinks.
    void setMinimumScale(double scale);
    // The scale the text is drawn at in the label's present width.
    double drawnScale() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyInk();

    WorkspaceColor m_ink;
    bool m_applyingInk = false;
    double m_minimumScale = 1.0;
};

} // namespace vellicor
