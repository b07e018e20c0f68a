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

// The same two as on a kernel without Landlock (Landlock's calls answer
// ENOSYS), so they fall back on the sandbox's private root.
PDFReaderProcess builtPDFReaderWithoutLandlock();
PDFReaderProcess pdfReaderStandInWithoutLandlock();

// Whether this user may make a user and mount namespace and mount in it,
// which a sandbox without Landlock needs; where it may not, such a reader
// refuses to read.
bool userNamespacesAvailable();

} // namespace vellicor::test
