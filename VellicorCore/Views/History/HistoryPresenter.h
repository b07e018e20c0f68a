#pragma once

#include "Domain/DeliveryRecord.h"
#include "Domain/ReportDeliveryFilter.h"
#include "Views/History/HistoryPageSnapshot.h"
#include "Views/History/HistoryView.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QTimeZone>

namespace vellicor {

// The history page's rules: from a snapshot of the state to everything the
// page draws. Dates are written in the Chinese locale's numeric form in the
// snapshot's time zone. Pure.
class HistoryPresenter {
public:
    HistoryPresenter() = delete;

    static HistoryView present(const HistoryPageSnapshot& snapshot);

    // What "结果" shows of a delivery: the outcome's detail, else its PDF
    // path; nothing for a blank or unreadable outcome.
    static std::optional<QString> deliveryHumanSummary(const DeliveryRecord& delivery);
    // The numeric date and the shortened time ("2026/3/9 08:05").
    static QString dateTime(Date date, const QTimeZone& zone);

private:
    static HistoryReaderView reader(const HistoryPageSnapshot& snapshot);
    static std::vector<HistoryRunRowView> runs(const HistoryPageSnapshot& snapshot);
};

} // namespace vellicor
