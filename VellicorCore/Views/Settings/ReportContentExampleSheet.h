#pragma once

#include "Domain/ReportModule.h"

#include <vector>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vellicor {

// The report modules as the report settings screens describe them: the
// one-line description beside each option and the sample text of the
// content example.
QString customizationDescription(ReportModule module);
QString customizationExample(ReportModule module);

// The content example sheet: one invented paper laid out with the chosen
// modules, in the order given, each as its name over a fixed sample text.
// Nothing in it comes from the user's data. "完成" or Escape closes its
// window. GUI thread only.
class ReportContentExampleSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* sampleTitle = "人工智能辅助阅读中的判断与理解";

    // `title` names the report type whose modules are shown.
    ReportContentExampleSheet(const QString& title, std::vector<ReportModule> modules,
                              QWidget* parent = nullptr);

    static QString subtitle(const QString& title);
    // The module blocks shown, in order.
    int moduleBlockCount() const { return m_blockCount; }

private:
    int m_blockCount = 0;
};

} // namespace vellicor
