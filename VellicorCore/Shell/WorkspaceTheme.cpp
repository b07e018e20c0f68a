/*
 * Supplies the workspace's colours and fonts and installs them in the application. A colour is
 * kept as a description that takes its light or dark shade only when resolved against a palette,
 * so nothing here has to be told when the appearance changes. Fonts are put together on each call
 * from a size and weight table and a family list per design, and all of them pass through
 * `systemFont`. `palette` resolves the colours into a full Qt palette, which `applyToApplication`
 * sets together with the widget style, body font and window rules. `loadFaces` runs through the
 * same font functions ahead of the first paint.
 */
#include "Shell/WorkspaceTheme.h"

#include "Shell/WorkspaceApplicationRules.h"
#include "Shell/WorkspaceStyle.h"

#include <array>

#include <QApplication>
#include <QFontMetricsF>
#include <QStringList>

namespace vellicor {
namespace {

// Components run from 0 to 1, so 0.15 is about 38 of 255. The casts are spelled out because Qt 6
// takes floats here.
QColor rgbF(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            1.0f);
}

// Takes 8-bit components, the light triple first and the dark one second: `green` passes 40, 167,
// 69 for light and 48, 209, 88 for dark.
WorkspaceColor systemPair(int lr, int lg, int lb, int dr, int dg, int db) {
    return WorkspaceColor::adaptive(QColor(lr, lg, lb), QColor(dr, dg, db));
}

// Noto CJK ships Regular and Bold only: semibold draws bold, medium regular.
QStringList familiesOfDesign(WorkspaceFontDesign design) {
    // The order is the preference: Qt uses the first family that is installed and turns to the
    // later ones for glyphs it lacks. The SC names lead so that Han characters shared between
    // languages take their Simplified Chinese shapes.
    switch (design) {
    case WorkspaceFontDesign::serif:
        return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                QStringLiteral("Noto Serif")};
    case WorkspaceFontDesign::monospaced:
        return {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans Mono"),
                QStringLiteral("DejaVu Sans Mono")};
    // Leaves the switch for the return below it, which also covers a value outside the
    // enumerators.
    case WorkspaceFontDesign::standard:
        break;
    }
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Sans")};
}

// The weight is only a style's default: the `font` overloads that are given a weight read just the
// pixel size.
struct TextStyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

// Close to the desktop sizes the pages were laid out for; the smallest
// styles are a pixel larger, since Chinese glyphs below 11 pixels blur.
TextStyleMetrics metricsOfStyle(WorkspaceTextStyle style) {
    // Ten styles share seven sizes (10, 11, 12, 13, 15, 17 and 22), and body and headline differ
    // in weight alone. With no default case, a compiler can warn when a new style is left out.
    switch (style) {
    case WorkspaceTextStyle::caption2:
        return {10, QFont::Normal};
    case WorkspaceTextStyle::caption:
        return {11, QFont::Normal};
    case WorkspaceTextStyle::footnote:
        return {11, QFont::Normal};
    case WorkspaceTextStyle::subheadline:
        return {12, QFont::Normal};
    case WorkspaceTextStyle::callout:
        return {12, QFont::Normal};
    case WorkspaceTextStyle::body:
        return {13, QFont::Normal};
    case WorkspaceTextStyle::headline:
        return {13, QFont::DemiBold};
    case WorkspaceTextStyle::title3:
        return {15, QFont::Normal};
    case WorkspaceTextStyle::title2:
        return {17, QFont::Normal};
    case WorkspaceTextStyle::title:
        return {22, QFont::Normal};
    }
    // Reached only by a value outside the enumerators, which is then set like body text.
    return {13, QFont::Normal};
}

} // namespace

WorkspaceColor WorkspaceTheme::adaptive(double lightRed, double lightGreen, double lightBlue, double darkRed,
                                        double darkGreen, double darkBlue) {
    return WorkspaceColor::adaptive(rgbF(lightRed, lightGreen, lightBlue),
                                    rgbF(darkRed, darkGreen, darkBlue));
}

WorkspaceColor WorkspaceTheme::accent() {
    // About (38, 99, 79) on light and (148, 204, 166) on dark. The shade turns from deep to pale,
    // which is why `palette` also switches the colour of highlighted text.
    return adaptive(0.15, 0.39, 0.31, 0.58, 0.80, 0.65);
}

WorkspaceColor WorkspaceTheme::background() {
    return adaptive(0.97, 0.975, 0.962, 0.105, 0.125, 0.115);
}

WorkspaceColor WorkspaceTheme::sidebar() {
    return adaptive(0.943, 0.95, 0.937, 0.125, 0.153, 0.133);
}

WorkspaceColor WorkspaceTheme::surface() {
    return adaptive(1.0, 1.0, 1.0, 0.145, 0.173, 0.153);
}

WorkspaceColor WorkspaceTheme::border() {
    // Derived from the text colour, so the line is dark on a light palette and light on a dark one
    // without a pair of its own.
    return primary().withOpacity(0.1);
}

WorkspaceColor WorkspaceTheme::primary() {
    // Holds no shade itself: changing the text colour in `palette` moves primary, secondary,
    // tertiary and border together.
    return WorkspaceColor::paletteText();
}

WorkspaceColor WorkspaceTheme::secondary() {
    return WorkspaceColor::paletteText().withOpacity(0.55);
}

WorkspaceColor WorkspaceTheme::tertiary() {
    return WorkspaceColor::paletteText().withOpacity(0.3);
}

WorkspaceColor WorkspaceTheme::green() {
    return systemPair(40, 167, 69, 48, 209, 88);
}

WorkspaceColor WorkspaceTheme::red() {
    return systemPair(255, 59, 48, 255, 69, 58);
}

WorkspaceColor WorkspaceTheme::orange() {
    return systemPair(255, 149, 0, 255, 159, 10);
}

WorkspaceColor WorkspaceTheme::yellow() {
    return systemPair(255, 204, 0, 255, 214, 10);
}

WorkspaceColor WorkspaceTheme::blue() {
    return systemPair(0, 122, 255, 10, 132, 255);
}

WorkspaceColor WorkspaceTheme::mint() {
    return systemPair(0, 199, 190, 99, 230, 226);
}

WorkspaceColor WorkspaceTheme::purple() {
    return systemPair(175, 82, 222, 191, 90, 242);
}

WorkspaceColor WorkspaceTheme::gray() {
    return systemPair(142, 142, 147, 152, 152, 157);
}

WorkspaceColor WorkspaceTheme::textBackground() {
    return systemPair(255, 255, 255, 30, 30, 30);
}

WorkspaceColor WorkspaceTheme::controlBackground() {
    return systemPair(255, 255, 255, 40, 44, 42);
}

QPen WorkspaceTheme::focusRingPen(const QPalette& palette) {
    // The colour is resolved here and fixed in the pen, so a pen that is kept does not follow a
    // later palette change; ask for a new one when painting.
    return QPen(accent().withOpacity(0.6).resolved(palette), 1.5);
}

QFont WorkspaceTheme::font(WorkspaceTextStyle style) {
    const auto metrics = metricsOfStyle(style);
    return systemFont(metrics.pixelSize, metrics.weight);
}

QFont WorkspaceTheme::font(WorkspaceTextStyle style, QFont::Weight weight) {
    // Only the style's size counts here: headline with a normal weight gives the same font as
    // body, 13 pixels and regular.
    return systemFont(metricsOfStyle(style).pixelSize, weight);
}

QFont WorkspaceTheme::font(WorkspaceTextStyle style, QFont::Weight weight, WorkspaceFontDesign design) {
    return systemFont(metricsOfStyle(style).pixelSize, weight, design);
}

void WorkspaceTheme::loadFaces() {
    // Latin, digits and the most common Chinese of the pages.
    const QString line = QStringLiteral("Mosswick 0123 文献订阅工作流报告模型设置");
    // Written out by hand: a style added to the enumeration is not loaded early until it is listed
    // here too.
    constexpr std::array styles{WorkspaceTextStyle::caption2, WorkspaceTextStyle::caption,
                                WorkspaceTextStyle::footnote, WorkspaceTextStyle::subheadline,
                                WorkspaceTextStyle::callout,  WorkspaceTextStyle::body,
                                WorkspaceTextStyle::headline, WorkspaceTextStyle::title3,
                                WorkspaceTextStyle::title2,   WorkspaceTextStyle::title};
    // All four weights are loaded, though the style table names only two, because callers may ask
    // for a style in another weight. The loop makes 40 measurements for 28 different size and
    // weight pairs.
    constexpr std::array weights{QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};
    for (const auto style : styles) {
        for (const auto weight : weights) {
            // Styles of one size share their faces: the second is found in Qt's cache.
            QFontMetricsF(font(style, weight)).horizontalAdvance(line);
        }
    }
    // Monospaced text is prepared in the regular weight at 11 and 13 pixels only; other
    // combinations are opened when first used.
    for (const auto style : {WorkspaceTextStyle::caption, WorkspaceTextStyle::body}) {
        QFontMetricsF(font(style, QFont::Normal, WorkspaceFontDesign::monospaced)).horizontalAdvance(line);
    }
}

QFont WorkspaceTheme::systemFont(int pixelSize, QFont::Weight weight, WorkspaceFontDesign design) {
    // A default QFont starts from the application font, so attributes not set below are taken from
    // there.
    QFont font;
    font.setFamilies(familiesOfDesign(design));
    // The hint guides Qt's choice only when none of the listed families is installed.
    font.setStyleHint(design == WorkspaceFontDesign::monospaced ? QFont::Monospace
                      : design == WorkspaceFontDesign::serif    ? QFont::Serif
                                                                : QFont::SansSerif);
    // Pixels, not points, keep the size independent of the screen's reported resolution. The size
    // must be positive, since Qt ignores zero or less with a warning.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPalette WorkspaceTheme::palette(WorkspaceAppearance appearance) {
    const bool dark = appearance == WorkspaceAppearance::dark;
    // Resolve the adaptive colours against a palette of the wanted lightness.
    QPalette probe;
    probe.setColor(QPalette::Window, dark ? Qt::black : Qt::white);

    // Given as literals because `primary` takes its colour from a palette, and this is the palette
    // being made; resolved against the probe it would only return the probe's own text colour.
    const QColor text = dark ? QColor(232, 235, 233) : QColor(28, 31, 29);
    const QColor window = background().resolved(probe);
    const QColor base = surface().resolved(probe);
    const QColor highlight = accent().resolved(probe);
    const QColor button = dark ? QColor(47, 54, 50) : QColor(255, 255, 255);

    QPalette result;
    result.setColor(QPalette::Window, window);
    result.setColor(QPalette::WindowText, text);
    result.setColor(QPalette::Base, base);
    result.setColor(QPalette::AlternateBase, sidebar().resolved(probe));
    result.setColor(QPalette::Text, text);
    result.setColor(QPalette::Button, button);
    result.setColor(QPalette::ButtonText, text);
    result.setColor(QPalette::BrightText, Qt::white);
    result.setColor(QPalette::Highlight, highlight);
    // The accent is pale on dark, so selected text takes the near-black window colour there, and
    // white on the deep light-mode accent.
    result.setColor(QPalette::HighlightedText, dark ? window : QColor(Qt::white));
    result.setColor(QPalette::Link, highlight);
    result.setColor(QPalette::LinkVisited, highlight);
    result.setColor(QPalette::ToolTipBase, base);
    result.setColor(QPalette::ToolTipText, text);
    QColor placeholder = text;
    placeholder.setAlphaF(0.4f);
    result.setColor(QPalette::PlaceholderText, placeholder);
    // The bevel shades the widget style draws frames with.
    result.setColor(QPalette::Light, dark ? button.lighter(140) : QColor(Qt::white));
    // Qt's factors are percentages of brightness: on dark, lighter(120) raises the button's
    // strongest component from 54 to about 65, while on light, darker(104) lowers the window's
    // from about 249 to 239.
    result.setColor(QPalette::Midlight, dark ? button.lighter(120) : window.darker(104));
    result.setColor(QPalette::Mid, dark ? button.lighter(150) : window.darker(125));
    result.setColor(QPalette::Dark, dark ? QColor(20, 24, 22) : window.darker(160));
    result.setColor(QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 60));

    QColor disabledText = text;
    disabledText.setAlphaF(0.35f);
    // A setColor call without a group writes every group, so these disabled colours must come
    // after the general ones or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        result.setColor(QPalette::Disabled, role, disabledText);
    }
    result.setColor(QPalette::Disabled, QPalette::Highlight, dark ? button.lighter(130) : window.darker(115));
    return result;
}

void WorkspaceTheme::applyToApplication(WorkspaceAppearance appearance) {
    // The application takes ownership of the style and deletes the one it replaces, so repeated
    // calls do not pile up. It goes first because setting a style can make Qt reset the
    // application palette.
    QApplication::setStyle(new WorkspaceStyle);
    QApplication::setPalette(palette(appearance));
    QApplication::setFont(font(WorkspaceTextStyle::body));
    WorkspaceApplicationRules::install();
}

} // namespace vellicor
