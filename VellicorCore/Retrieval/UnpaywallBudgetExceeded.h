#pragma once

#include "Platform/AppError.h"

namespace vellicor {

// Today's Unpaywall lookups are used up; the request was not sent.
class UnpaywallBudgetExceeded : public AppError {
public:
    UnpaywallBudgetExceeded()
        : AppError(Kind::network, "已达到今日 Unpaywall 查询预算，请明天再试。") {}
};

} // namespace vellicor
