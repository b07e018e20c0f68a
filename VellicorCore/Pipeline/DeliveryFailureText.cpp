/*
 * Turns a failed delivery into the Chinese text shown to the user.
 */
#include "Pipeline/DeliveryFailureText.h"

#include "Domain/DeliveryOutcome.h"
#include "Domain/OutputConfig.h"

namespace vellicor {

std::string_view outputKindLabel(OutputKind kind) {
    switch (kind) {
    case OutputKind::pdf:
        return "PDF";
    case OutputKind::markdown:
        return "Markdown";
    case OutputKind::printer:
        return "打印机";
    case OutputKind::notion:
        return "Notion";
    }
    // Reached only by a value outside the four kinds; without a default label, compilers can warn
    // about an unhandled new one.
    return "输出";
}

std::string deliveryFailureText(const DeliveryOutcome& outcome) {
    return std::string(outputKindLabel(outcome.kind)) + "：" + outcome.detail.value_or("未知错误");
}

} // namespace vellicor
