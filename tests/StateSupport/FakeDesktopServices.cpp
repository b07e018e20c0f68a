/*
 * Records each folder chooser's title and answers with the oldest queued choice, or a cancel when
 * none is left.
 */
#include "StateSupport/FakeDesktopServices.h"

namespace vellicor::test {

QCoro::Task<std::optional<QString>> FakeDesktopServices::chooseFolder(QString title) {
    folderChooserTitles.push_back(title);
    std::optional<QString> answer;
    if (!m_folderChoices.empty()) {
        answer = std::move(m_folderChoices.front());
        m_folderChoices.pop_front();
    }
    co_return answer;
}

} // namespace vellicor::test
