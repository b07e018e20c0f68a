#pragma once

#include "State/DesktopServices.h"

#include <deque>
#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

namespace vellicor::test {

// The desktop of a test: records what the state asked for and answers the
// folder chooser with the answers queued by the test (cancel when none is).
class FakeDesktopServices final : public DesktopServices {
public:
    struct Alert {
        QString title;
        QString message;
        bool operator==(const Alert&) const = default;
    };

    void openURL(const QUrl& url) override { openedURLs.push_back(url); }
    void revealInFileManager(const QString& path) override { revealedPaths.push_back(path); }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override;
    void showAlert(const QString& title, const QString& message) override {
        alerts.push_back({title, message});
    }

    // The next chooseFolder answers this (nothing: the user cancels).
    void queueFolderChoice(std::optional<QString> folder) { m_folderChoices.push_back(std::move(folder)); }

    std::vector<QUrl> openedURLs;
    std::vector<QString> revealedPaths;
    std::vector<QString> folderChooserTitles;
    std::vector<Alert> alerts;

private:
    std::deque<std::optional<QString>> m_folderChoices;
};

} // namespace vellicor::test
