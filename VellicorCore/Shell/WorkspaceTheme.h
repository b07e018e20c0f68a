#pragma once

#include "Shell/WorkspaceAppearance.h"
#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceFontDesign.h"
#include "Shell/WorkspaceTextStyle.h"

#include <QFont>
#include <QPalette>
#include <QPen>

namespace vellicor {

// The one place where the workspace's colours and fonts are defined. Every
// colour is a `WorkspaceColor` that follows the palette it is drawn with
// (light or dark by the palette's lightness); every text is set in the Noto
// CJK faces. Pure functions; callable from any thread, used on the GUI thread.
class WorkspaceTheme {
public:
    WorkspaceTheme() = delete;

    // A colour with one RGB triple (components 0 to 1) per appearance.
    static WorkspaceColor adaptive(double lightRed, double lightGreen, double lightBlue, double darkRed,
                                   double darkGreen, double darkBlue);

    // Selection, badges and the window's tint.
    static WorkspaceColor accent();
    // The page background behind the panels.
    static WorkspaceColor background();
    static WorkspaceColor sidebar();
    // The fill of panels and cards.
    static WorkspaceColor surface();
    // 1-pixel outlines and the tab strip's baseline: the text colour at 10 %.
    static WorkspaceColor border();

    // Text: primary is the palette's text colour, secondary the same dimmed,
    // tertiary the faintest (addresses, fine print).
    static WorkspaceColor primary();
    static WorkspaceColor secondary();
    static WorkspaceColor tertiary();

    // The named system colours of the pages, one shade per appearance.
    static WorkspaceColor green();
    static WorkspaceColor red();
    static WorkspaceColor orange();
    static WorkspaceColor yellow();
    static WorkspaceColor blue();
    static WorkspaceColor mint();
    static WorkspaceColor purple();
    static WorkspaceColor gray();
    // Behind editable and monospaced text, and behind unselected controls.
    static WorkspaceColor textBackground();
    static WorkspaceColor controlBackground();

    // The outline of the control that has keyboard focus, for the palette.
    static QPen focusRingPen(const QPalette& palette);

    // The text styles (sizes in device-independent pixels).
    static QFont font(WorkspaceTextStyle style);
    static QFont font(WorkspaceTextStyle style, QFont::Weight weight);
    static QFont font(WorkspaceTextStyle style, QFont::Weight weight, WorkspaceFontDesign design);
    // The text face at an explicit size, as the pages give it ("size 28, semibold").
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal,
                            WorkspaceFontDesign design = WorkspaceFontDesign::standard);

    // A complete application palette of the appearance, built from the
    // colours above (window = background, base = surface, highlight = accent).
    static QPalette palette(WorkspaceAppearance appearance);
    // Draws the whole application in the appearance: the kit's widget style
    // (`WorkspaceStyle`), the palette above, the body font; and installs the
    // kit's rules for every window (`WorkspaceApplicationRules`). GUI thread only.
    static void applyToApplication(WorkspaceAppearance appearance);
    // Loads the faces of the text styles (each size and weight the pages
    // use, with their fallbacks for Latin and Chinese) by measuring a line
    // in each. Finding and opening a face costs a few milliseconds; the
    // program does it for all of them before its window shows, so that no
    // page's first paint pays for them. GUI thread only.
    static void loadFaces();
};

} // namespace vellicor
