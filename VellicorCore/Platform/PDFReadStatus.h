#pragma once

namespace vellicor {

// How reading one document in the PDF reader program ended. Everything but
// `read` means the document counts as unreadable.
enum class PDFReadStatus {
    read,               // a complete, well-formed answer
    unreadable,         // missing, not a PDF, damaged beyond reading, or encrypted
    crashed,            // ended by a signal (the PDF library crashed)
    failed,             // ended with a status the reader never gives for a document
    cpuLimitReached,    // used up its processor seconds
    memoryLimitReached, // an allocation failed at its address-space limit
    timedOut,           // still running when the wall-clock time was up; stopped
    malformedAnswer,    // reported success, but the answer is truncated or malformed
};

} // namespace vellicor
