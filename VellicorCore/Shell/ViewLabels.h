#pragma once

#include "Domain/OutputConfig.h"
#include "Domain/RunRecord.h"

#include <QString>

namespace vellicor {

// The words every page shows for a value of the state's enumerations, one
// table each, so two pages never name the same thing differently.

// "PDF", "Markdown", "打印机", "Notion".
QString viewLabel(OutputKind kind);

// "抓取", "主动追踪入库", "摘要", "投递".
QString viewLabel(RunKind kind);

} // namespace vellicor
