#include "StateSupport/FakeDesktopServices.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

namespace vellicor {
namespace {

TEST(DesktopServicesTest, OnlyWebAddressesAndStoredFilesReachTheDesktop) {
    test::FakeDesktopServices fake;
    DesktopServices& desktop = fake;
    for (const auto* address : {"https://example.org/a", "HTTP://example.org/b", "mailto:a@example.org",
                                "file:///etc/passwd", "javascript:alert(1)", "vellicor-report://report/1"}) {
        desktop.openWebAddress(QUrl(QString::fromLatin1(address)));
    }
    desktop.openStoredFile(QString());
    desktop.openStoredFile(QStringLiteral("  "));
    desktop.openStoredFile(QStringLiteral("/docs/report 1.pdf"));
    ASSERT_EQ(fake.openedURLs.size(), 3U);
    EXPECT_EQ(fake.openedURLs[0], QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_EQ(fake.openedURLs[1].scheme(), QStringLiteral("http"));
    EXPECT_EQ(fake.openedURLs[2], QUrl::fromLocalFile(QStringLiteral("/docs/report 1.pdf")));
    EXPECT_TRUE(fake.openedURLs[2].isLocalFile());
}

} // namespace
} // namespace vellicor
