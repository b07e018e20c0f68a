#pragma once

#include "Platform/PDFReaderProcess.h"

#include <chrono>

namespace vellicor::test {

// The PDF reader program of this build, with the standard limits and timeout.
PDFReaderProcess builtPDFReader();

// The misbehaving stand-in (tests/PDFReaderStandIn) in the reader's place:
// the keyword in the document decides what it does. No limits unless given.
PDFReaderProcess pdfReaderStandIn(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                  ProcessResourceLimits limits = {});

} // namespace vellicor::test
