#pragma once

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vellicor {

// The detail panel of one paper: the reports that contain it with their
// deliveries (by report id), and its Zotero save record if it was ever saved.
struct PaperDetailSnapshot {
    PaperRecord paper;
    std::vector<DailyReport> reports;
    std::map<std::int64_t, std::vector<DeliveryRecord>> deliveriesByReportID;
    std::optional<ZoteroSaveRecord> zoteroSaveRecord;

    bool operator==(const PaperDetailSnapshot&) const = default;
};

} // namespace vellicor
