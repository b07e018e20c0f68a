#pragma once

#include "State/CloudPoolState.h"
#include "Views/Models/ModelSettingsView.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>

namespace vellicor {

// What the quota card shows between its header and its footer.
enum class CloudQuotaContent { quota, loading, empty };

// Everything the cloud quota card draws.
struct CloudQuotaCardView {
    std::optional<ModelInlineNoticeView> errorNotice;
    // The earlier reply is shown beside a failure.
    bool showsStaleCaption = false;
    CloudQuotaContent content = CloudQuotaContent::empty;
    // 0 to 1; the only measure of use the card shows.
    double usageFraction = 0;
    bool exhausted = false;
    // "下次重置：" and the date; empty without a readable reset time.
    QString resetLine;
    bool refreshEnabled = true;

    bool operator==(const CloudQuotaCardView&) const = default;
};

// The rules of the cloud quota card. Pure; any thread.
class CloudModelQuotaPresenter {
public:
    CloudModelQuotaPresenter() = delete;

    static CloudQuotaCardView present(const CloudPoolState& state, const QLocale& locale);

    // (used + reserved) / limit held to 0…1; 0 without a positive limit. A
    // sum beyond the 64-bit range counts as full use rather than wrapping.
    static double usageFraction(const SharedCloudQuota& quota);
    // Only a remaining count of exactly 0 says the month is used up.
    static bool exhausted(const SharedCloudQuota& quota);
    // An internet date-time with or without fractional seconds, as a local date.
    static std::optional<QDate> resetDate(const std::string& resetsAt);
};

} // namespace vellicor
