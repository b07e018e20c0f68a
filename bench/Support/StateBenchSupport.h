#pragma once

#include "Platform/SecretStore.h"
#include "State/DesktopServices.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vellicor::bench {

// A Qt application (`Base`: QCoreApplication or QApplication) that measures
// how long the main thread takes to handle each event, in wall time and in
// its own processor time (on a busy machine the wall time of an event also
// counts the moments another process had the core).
template <class Base>
class StretchMeasuringApplication final : public Base {
public:
    using Base::Base;

    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = std::chrono::steady_clock::now();
        const auto startCPU = threadCPUTime();
        const bool handled = Base::notify(receiver, event);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        longestCPU = std::max(longestCPU, threadCPUTime() - startCPU);
        return handled;
    }

    static std::chrono::nanoseconds threadCPUTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    std::chrono::steady_clock::duration longest{};
    std::chrono::nanoseconds longestCPU{};
};

// Secrets kept in memory: a benchmark never reaches the desktop keyring.
class MemorySecretStore final : public SecretStore {
public:
    void save(const std::string& secret, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        m_secrets[account] = secret;
    }
    std::optional<std::string> load(const std::string& account) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_secrets.find(account);
        return found == m_secrets.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void deleteSecret(const std::string& account) noexcept override {
        std::lock_guard lock(m_mutex);
        m_secrets.erase(account);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets; // guarded by m_mutex
};

// A desktop that opens, reveals, chooses and shows nothing.
class IdleDesktop final : public DesktopServices {
public:
    void openURL(const QUrl&) override {}
    void revealInFileManager(const QString&) override {}
    QCoro::Task<std::optional<QString>> chooseFolder(QString) override { co_return std::nullopt; }
    void showAlert(const QString&, const QString&) override {}
};

} // namespace vellicor::bench
