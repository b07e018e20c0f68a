#pragma once

#include <string>
#include <string_view>

namespace vellicor {

struct DeliveryOutcome;
enum class OutputKind;

// The name of an output in the failure texts of runs and papers: "PDF",
// "Markdown", "打印机", "Notion".
std::string_view outputKindLabel(OutputKind kind);

// What went wrong with one output, as a run row and the papers of its
// report show it: the label, "：", then the outcome's detail, or "未知错误"
// when it has none.
std::string deliveryFailureText(const DeliveryOutcome& outcome);

} // namespace vellicor
