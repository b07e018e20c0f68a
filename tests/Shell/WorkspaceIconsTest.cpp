/*
 * Renders the kit's symbols off screen and judges them by their pixels: how much of the image is
 * drawn, and in which colour. The fixture saves and restores the process-wide icon theme, so a
 * test can take all icons away or install a small theme of its own in the sandbox. The tests cover
 * the built-in drawings, the preference for a matching theme icon, and colours that follow the
 * application palette.
 */
#include "Shell/WorkspaceIcons.h"

#include "Shell/WorkspaceTheme.h"
#include "ShellTestSupport.h"
#include "Support/TemporaryDirectory.h"

#include <fstream>

#include <QApplication>
#include <QIcon>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Share of the image's pixels that are drawn at all.
double coverageOf(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any alpha above zero counts, so the faint pixels of a smoothed edge are included.
            drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    // The cast keeps this from being an integer division, which would give 0 for anything but a
    // full image. The image must have pixels: an empty one gives zero divided by zero, which fails
    // every comparison.
    return static_cast<double>(drawn) / (image.width() * image.height());
}

// Each test chooses the icon theme it draws with, and puts the old one back.
class WorkspaceIconsTest : public test::SandboxTest {
protected:
    void SetUp() override {
        m_themeName = QIcon::themeName();
        m_searchPaths = QIcon::themeSearchPaths();
    }
    void TearDown() override {
        // Theme name, search paths and palette belong to the whole process, so whatever a test
        // sets would carry over into the tests after it.
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
        QApplication::setPalette(QPalette());
    }
    // A desktop theme with no icons at all: every symbol is the kit's own.
    void useEmptyTheme() {
        // The search path is replaced as well as the name, because Qt falls back to the hicolor
        // theme and could still find icons in the system's folders.
        QIcon::setThemeSearchPaths({QString::fromStdString(sandbox().string())});
        QIcon::setThemeName(QStringLiteral("NoSuchTheme"));
    }

private:
    QString m_themeName;
    QStringList m_searchPaths;
};

TEST_F(WorkspaceIconsTest, EverySymbolHasADrawingOfItsOwnInOneColour) {
    useEmptyTheme();
    const QColor tint(38, 99, 79);
    const QStringList symbols = WorkspaceIcons::symbolNames();
    // Keeps the loop below from passing on an empty or badly shortened list.
    EXPECT_GE(symbols.size(), 45);
    for (const auto& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QImage image = WorkspaceIcons::render(symbol, QSize(32, 32), tint);
        ASSERT_FALSE(image.isNull());
        const double coverage = coverageOf(image);
        // Of the 1,024 pixels, at least 31 and at most 921 must be drawn, which rules out an
        // almost blank image and a filled square.
        EXPECT_GT(coverage, 0.03);
        EXPECT_LT(coverage, 0.9);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only opaque pixels are compared, since the colour of a half-transparent edge
                // pixel may be off by rounding.
                if (pixel.alpha() == 255) {
                    ASSERT_TRUE(test::colorsMatch(pixel, tint)) << x << "," << y;
                }
            }
        }
    }
    // An unknown symbol gives a null result instead of a substitute drawing, and so does a known
    // symbol asked for at an empty size.
    EXPECT_TRUE(WorkspaceIcons::render(QStringLiteral("no.such.symbol"), QSize(16, 16), tint).isNull());
    EXPECT_TRUE(WorkspaceIcons::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(WorkspaceIcons::render(QStringLiteral("checkmark"), QSize(0, 16), tint).isNull());
}

TEST_F(WorkspaceIconsTest, DesktopThemeIconIsPreferredWhereOneMatches) {
    // A theme whose search icon is a solid square, unlike the kit's lens.
    const auto folder = sandbox() / "icons" / "SquareTheme";
    std::filesystem::create_directories(folder / "scalable" / "actions");
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before Qt reads the theme.
    std::ofstream(folder / "index.theme")
        << "[Icon Theme]\nName=SquareTheme\nDirectories=scalable/actions\n\n"
           "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n";
    // Its grey differs from the tint used below, so a match with the tint proves that the theme's
    // icon was recoloured.
    std::ofstream(folder / "scalable" / "actions" / "edit-find-symbolic.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
           "<rect width=\"16\" height=\"16\" fill=\"#bebebe\"/></svg>";
    QIcon::setThemeSearchPaths({QString::fromStdString((sandbox() / "icons").string())});
    QIcon::setThemeName(QStringLiteral("SquareTheme"));

    const QColor tint(200, 40, 40);
    EXPECT_EQ(WorkspaceIcons::themeIconName(QStringLiteral("magnifyingglass")),
              QStringLiteral("edit-find-symbolic"));
    const QImage themed = WorkspaceIcons::render(QStringLiteral("magnifyingglass"), QSize(16, 16), tint);
    // Tells the two sources apart: the theme's square must cover at least 244 of 256 pixels, while
    // the kit's own drawing stays under half.
    EXPECT_GT(coverageOf(themed), 0.95);
    EXPECT_TRUE(test::colorsMatch(themed.pixelColor(8, 8), tint));
    // A symbol the theme lacks is still drawn, from the kit.
    const QImage kit = WorkspaceIcons::render(QStringLiteral("checkmark"), QSize(16, 16), tint);
    EXPECT_GT(coverageOf(kit), 0.03);
    EXPECT_LT(coverageOf(kit), 0.5);

    // The same symbol and size again, now without a theme, so the square rendered before must not
    // be reused.
    useEmptyTheme();
    EXPECT_LT(coverageOf(WorkspaceIcons::render(QStringLiteral("magnifyingglass"), QSize(16, 16), tint)),
              0.5);
}

TEST_F(WorkspaceIconsTest, IconsTakeTheirColourFromTheApplicationPaletteWhenDrawn) {
    useEmptyTheme();
    // Created once, before either palette is set, so both colours below must be worked out when
    // the icon is drawn.
    const QIcon icon = WorkspaceIcons::icon(QStringLiteral("books.vertical.fill"), WorkspaceTheme::accent());
    // Returns the most opaque pixel, whose colour is least affected by smoothing. An image with
    // nothing drawn gives transparent black.
    const auto strongest = [&](QIcon::Mode mode) {
        const QImage image = icon.pixmap(QSize(32, 32), mode).toImage();
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > best.alpha()) {
                    best = image.pixelColor(x, y);
                }
            }
        }
        return best;
    };
    QApplication::setPalette(test::lightPalette());
    EXPECT_TRUE(
        test::colorsMatch(strongest(QIcon::Normal), WorkspaceTheme::accent().resolved(test::lightPalette())));
    QApplication::setPalette(test::darkPalette());
    EXPECT_TRUE(
        test::colorsMatch(strongest(QIcon::Normal), WorkspaceTheme::accent().resolved(test::darkPalette())));
    // Even the strongest pixel of a disabled icon must stay below half opacity.
    EXPECT_LT(strongest(QIcon::Disabled).alpha(), 128);
}

} // namespace
} // namespace vellicor
