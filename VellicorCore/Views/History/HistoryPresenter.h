#pragma once

#include "Domain/DeliveryRecord.h"
#include "Platform/Clock.h"
#include "Views/History/HistoryView.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QTimeZone>

namespace vellicor {

struct PipelineStoreState;

// The history page's rules: from the pipeline's fields to everything the
// page draws. Dates are written in the Chinese locale's numeric form in the
// given time zone. Pure.
class HistoryPresenter {
public:
    HistoryPresenter() = delete;

    // The list is the filtered reports, each by its heading; the reader shows
    // exactly the chosen report while it is listed (also when the filter
    // hides it), whole once its read arrived, and nothing without a choice.
    static HistoryView present(const PipelineStoreState& pipeline, const QTimeZone& zone);

    // What "结果" shows of a delivery: the outcome's detail, else its PDF
    // path; nothing for a blank or unreadable outcome.
    static std::optional<QString> deliveryHumanSummary(const DeliveryRecord& delivery);
    // The numeric date and the shortened time ("2026/3/9 08:05").
    static QString dateTime(Date date, const QTimeZone& zone);

private:
    static HistoryReaderView reader(const PipelineStoreState& pipeline, const QTimeZone& zone);
    static std::vector<HistoryRunRowView> runs(const PipelineStoreState& pipeline, const QTimeZone& zone);
};

} // namespace vellicor
