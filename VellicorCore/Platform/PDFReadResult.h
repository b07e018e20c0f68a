#pragma once

#include "Platform/PDFReadStatus.h"
#include "Platform/PDFReading.h"

namespace vellicor {

// The outcome of reading one document through the PDF reader program: the
// reading, filled only when `status` is `read`. A plain value.
struct PDFReadResult {
    PDFReadStatus status = PDFReadStatus::unreadable;
    PDFReading reading;

    bool isRead() const { return status == PDFReadStatus::read; }
    bool operator==(const PDFReadResult&) const = default;
};

} // namespace vellicor
