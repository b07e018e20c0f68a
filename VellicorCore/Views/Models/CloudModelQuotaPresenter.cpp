/*
 * Turns the pool state into the values the quota card draws. `present` combines the other three
 * functions: the share used, whether the month is used up, and the local reset date. Missing or
 * unreadable input gives a neutral result (0, false or no date) instead of an error, so one bad
 * field does not hide the rest.
 */
#include "Views/Models/CloudModelQuotaPresenter.h"

#include "Shell/ViewText.h"
#include "Views/Models/ModelSettingsPresenter.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace vellicor {

double CloudModelQuotaPresenter::usageFraction(const SharedCloudQuota& quota) {
    if (!quota.tokenLimit || *quota.tokenLimit <= 0) {
        return 0;
    }
    // Summed as long double: two 64-bit counts never overflow it.
    const long double used =
        static_cast<long double>(quota.usedTokens) + static_cast<long double>(quota.reservedTokens);
    // With 300 used, 50 reserved and a limit of 1000 this is 0.35; with 1200 used it is 1.25,
    // which is returned as 1.
    const long double fraction = used / static_cast<long double>(*quota.tokenLimit);
    if (!std::isfinite(static_cast<double>(fraction)) || fraction <= 0) {
        return 0;
    }
    return fraction >= 1 ? 1.0 : static_cast<double>(fraction);
}

// An absent remaining count is not exhaustion, so the bar can be full while this is false.
bool CloudModelQuotaPresenter::exhausted(const SharedCloudQuota& quota) {
    return quota.remainingTokens && *quota.remainingTokens == 0;
}

std::optional<QDate> CloudModelQuotaPresenter::resetDate(const std::string& resetsAt) {
    // The internet date-time form: a full date, "T", a time with seconds,
    // optional fractional seconds and a zone ("Z" or an offset).
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    const auto text = viewText(resetsAt);
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The pattern checks only the shape. A date such as 2025-02-30 passes it and is turned away by
    // the validity test below.
    const auto moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    // The local day can differ from the one written: 2025-01-31T16:00:00Z is 1 February at UTC+8.
    return moment.toLocalTime().date();
}

CloudQuotaCardView CloudModelQuotaPresenter::present(const CloudPoolState& state, const QLocale& locale) {
    CloudQuotaCardView view;
    view.refreshEnabled = !state.isLoadingCloudPool;
    if (state.cloudPoolError) {
        view.errorNotice = ModelSettingsPresenter::notice(viewText(*state.cloudPoolError), true);
        view.showsStaleCaption = state.cloudPoolSnapshot.has_value();
    }
    // A snapshot wins over loading, so known figures stay visible during a reload. Without one the
    // card shows loading, or the default `empty` when nothing runs, as after a failed first load.
    if (state.cloudPoolSnapshot) {
        const auto& quota = state.cloudPoolSnapshot->quota;
        view.content = CloudQuotaContent::quota;
        view.usageFraction = usageFraction(quota);
        view.exhausted = exhausted(quota);
        if (const auto date = resetDate(quota.resetsAt)) {
            view.resetLine = QStringLiteral("下次重置：") + locale.toString(*date, QLocale::ShortFormat);
        }
    } else if (state.isLoadingCloudPool) {
        view.content = CloudQuotaContent::loading;
    }
    return view;
}

} // namespace vellicor
