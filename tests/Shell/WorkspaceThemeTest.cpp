/*
 * Checks that theme colours stay abstract until they are resolved against a palette, and that
 * widgets resolve them again when the palette they inherit changes. The colour tests call
 * resolved() directly with light, dark and unusual palettes and compare the result with fixed
 * values. The widget test instead sets palettes on a window and reads back the label's palette and
 * the painted pixels. The last test asks which fonts were really matched, so it depends on the
 * installed Noto CJK fonts.
 */
#include "Shell/WorkspaceTheme.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePanel.h"
#include "ShellTestSupport.h"

#include <array>
#include <functional>

#include <QFontInfo>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

QColor rgbOf(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

// Replaces only the window and text colours of a default palette, the two the tests vary: one for
// lightness, the other for the text the faded colours derive from.
QPalette paletteWithWindow(const QColor& window, const QColor& text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

TEST(WorkspaceThemeTest, AdaptiveColoursFollowThePalettesLightness) {
    struct Case {
        const char* name;
        // Holds the theme's function and not its result, so the colour is fetched anew for each
        // palette.
        std::function<WorkspaceColor()> color;
        QColor light;
        QColor dark;
    };
    const std::array cases{
        Case{"accent", WorkspaceTheme::accent, rgbOf(0.15, 0.39, 0.31), rgbOf(0.58, 0.80, 0.65)},
        Case{"background", WorkspaceTheme::background, rgbOf(0.97, 0.975, 0.962), rgbOf(0.105, 0.125, 0.115)},
        Case{"sidebar", WorkspaceTheme::sidebar, rgbOf(0.943, 0.95, 0.937), rgbOf(0.125, 0.153, 0.133)},
        Case{"surface", WorkspaceTheme::surface, rgbOf(1.0, 1.0, 1.0), rgbOf(0.145, 0.173, 0.153)},
    };
    // Any palette whose window is dark draws the dark values: the theme's
    // own, a high-contrast black one and a tinted one; every other palette
    // draws the light values.
    const std::array darkPalettes{test::darkPalette(), paletteWithWindow(Qt::black, Qt::white),
                                  paletteWithWindow(QColor(20, 24, 60), QColor(230, 230, 240))};
    // The grey window of 200 out of 255 is well short of white but must still count as light.
    const std::array lightPalettes{test::lightPalette(), paletteWithWindow(Qt::white, Qt::black),
                                   paletteWithWindow(QColor(200, 200, 200), Qt::black)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& palette : darkPalettes) {
            EXPECT_TRUE(test::colorsMatch(c.color().resolved(palette), c.dark));
        }
        for (const auto& palette : lightPalettes) {
            EXPECT_TRUE(test::colorsMatch(c.color().resolved(palette), c.light));
        }
    }
}

TEST(WorkspaceThemeTest, BorderAndSecondaryTextAreThePalettesTextColourFaded) {
    // The palette with red text shows that the border is derived from the text colour: a fixed
    // grey would pass for the other two at best.
    for (const auto& palette :
         {test::lightPalette(), test::darkPalette(), paletteWithWindow(Qt::white, Qt::red)}) {
        QColor tenPercent = palette.color(QPalette::WindowText);
        tenPercent.setAlphaF(0.1f);
        EXPECT_TRUE(test::colorsMatch(WorkspaceTheme::border().resolved(palette), tenPercent));
        EXPECT_TRUE(test::colorsMatch(WorkspaceTheme::primary().resolved(palette),
                                      palette.color(QPalette::WindowText)));
        EXPECT_LT(WorkspaceTheme::secondary().resolved(palette).alphaF(), 0.7f);
    }
    // Opacities multiply, and never leave 0 to 1.
    const QColor tint =
        WorkspaceTheme::accent().withOpacity(0.5).withOpacity(0.2).resolved(test::lightPalette());
    // 0.5 times 0.2 gives 0.1; if the second call replaced the first, the result would be 0.2. The
    // tolerance covers the rounding of stored alpha.
    EXPECT_NEAR(tint.alphaF(), 0.1, 0.01);
    // A factor of 4 is limited to full opacity, which is an alpha of 255.
    EXPECT_EQ(WorkspaceTheme::red().withOpacity(4.0).resolved(test::lightPalette()).alpha(), 255);
    EXPECT_TRUE(WorkspaceColor::clear().isClear());
}

TEST(WorkspaceThemeTest, DrawnWidgetsChangeWithTheInheritedPalette) {
    QWidget window;
    // Palettes are set on the window alone; the panel and the label have to pick up each change
    // through inheritance.
    window.setPalette(test::lightPalette());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new WorkspacePanel(std::nullopt, &window);
    auto* label = new WorkspaceLabel(QStringLiteral("已开启"), WorkspaceTheme::systemFont(14),
                                     WorkspaceTheme::accent(), panel);
    panel->contentLayout()->addWidget(label);
    layout->addWidget(panel);
    window.resize(240, 120);

    // Paints the window anew on every call and samples a point inside the panel's 20 px margin,
    // clear of both the border and the label.
    const auto inside = [&] { return test::grabbedImage(window).pixelColor(15, 12); };
    EXPECT_TRUE(test::colorsMatch(label->palette().color(QPalette::WindowText), rgbOf(0.15, 0.39, 0.31)));
    EXPECT_TRUE(test::colorsMatch(inside(), rgbOf(1.0, 1.0, 1.0)));

    // Switching to dark redraws the same widgets in the dark colours.
    window.setPalette(test::darkPalette());
    EXPECT_TRUE(test::colorsMatch(label->palette().color(QPalette::WindowText), rgbOf(0.58, 0.80, 0.65)));
    EXPECT_TRUE(test::colorsMatch(inside(), rgbOf(0.145, 0.173, 0.153)));

    // And back: the label's ink is taken from the parent, never compounded.
    window.setPalette(test::lightPalette());
    EXPECT_TRUE(test::colorsMatch(label->palette().color(QPalette::WindowText), rgbOf(0.15, 0.39, 0.31)));
    // A faded ink makes compounding visible: if each switch faded the label's own colour again,
    // the alpha would have dropped after two switches. The same label must instead match a single
    // resolution.
    label->setInk(WorkspaceTheme::secondary());
    window.setPalette(test::darkPalette());
    window.setPalette(test::lightPalette());
    EXPECT_TRUE(test::colorsMatch(label->palette().color(QPalette::WindowText),
                                  WorkspaceTheme::secondary().resolved(test::lightPalette())));
}

TEST(WorkspaceThemeTest, TextIsSetInTheNotoCJKFaces) {
    struct Case {
        QFont font;
        const char* family;
        int pixelSize;
    };
    const std::array cases{
        Case{WorkspaceTheme::systemFont(28, QFont::DemiBold), "Noto Sans CJK SC", 28},
        Case{WorkspaceTheme::font(WorkspaceTextStyle::caption), "Noto Sans CJK SC", 11},
        Case{WorkspaceTheme::font(WorkspaceTextStyle::headline), "Noto Sans CJK SC", 13},
        Case{WorkspaceTheme::systemFont(21, QFont::Medium, WorkspaceFontDesign::serif), "Noto Serif CJK SC",
             21},
        Case{
            WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Normal, WorkspaceFontDesign::monospaced),
            "Noto Sans Mono CJK SC", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // Reads the matched font, because a QFont keeps the requested family even when another one
        // is substituted.
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family().toStdString(), c.family);
        EXPECT_EQ(info.pixelSize(), c.pixelSize);
    }
    // No weight is passed here, so the semi-bold comes from the headline style itself.
    EXPECT_EQ(WorkspaceTheme::font(WorkspaceTextStyle::headline).weight(), QFont::DemiBold);
}

} // namespace
} // namespace vellicor
