#pragma once

#include "Platform/PDFReadOptions.h"
#include "Platform/PDFReadResult.h"
#include "Platform/ProcessResourceLimits.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

namespace vellicor {

struct PDFReadRequest;

// Reads downloaded PDFs in the PDF reader program (vellicor-pdf-reader), one
// process per document, so a crash, a hang or a memory blow-up of the PDF
// library ends that process and never this one. The reader puts the limits
// on itself before it touches the document; the wall-clock timeout is ours.
// Whatever ends the reader other than a complete answer (a signal, a limit,
// the timeout, an answer cut short or malformed) makes the document
// unreadable. A plain value; `read…` may be called from any thread at once.
struct PDFReaderProcess {
    static constexpr std::string_view programName = "vellicor-pdf-reader";

    // The reader program; empty when it could not be found.
    std::filesystem::path executable;
    ProcessResourceLimits limits = standardLimits();
    // Three times the processor limit: several papers are read at once, and
    // on a machine with few cores each reader gets a share of one.
    std::chrono::milliseconds timeout{90'000};

    // The installed reader (HelperProgramLocator::standard) with the standard
    // limits and timeout.
    static PDFReaderProcess standard();

    // 30 processor seconds and 1 GiB of address space. Ten pages of a
    // research paper at 1400 pixels take about 5 s and 100 MB (8 s with the
    // sanitizers); the limits only stop a document that would never finish.
    // No address-space limit in AddressSanitizer builds, whose shadow memory
    // alone reserves terabytes of address space before main runs.
    static ProcessResourceLimits standardLimits();

    // Reads the file, opened here and handed to the reader open (it can open
    // no file itself), or the bytes, which are written to the reader's
    // standard input. The reader starts with an empty environment and
    // confines itself (ProcessSandbox) before it reads. Block until
    // the reader has ended. Throw AppError::rendering when the reader cannot
    // be started (missing or not executable) and CancellationError when
    // `stop` is triggered (the reader is stopped first).
    PDFReadResult readFile(const std::filesystem::path& file, const PDFReadOptions& options,
                           std::stop_token stop = {}) const;
    PDFReadResult readBytes(std::string_view documentBytes, const PDFReadOptions& options,
                            std::stop_token stop = {}) const;

    bool operator==(const PDFReaderProcess&) const = default;

private:
    // `document`: the open file of a file request, the reader's descriptor 3.
    PDFReadResult run(const PDFReadRequest& request, std::stop_token stop, std::optional<int> document) const;
};

} // namespace vellicor
