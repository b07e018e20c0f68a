#pragma once

namespace vellicor {

// How the PDF reader program (vellicor-pdf-reader) ends. Its caller trusts an
// answer only with `answered`; every other ending, a signal included, means
// the document could not be read.
enum class PDFReaderExitStatus : int {
    answered = 0,           // the whole answer is on standard output
    badRequest = 2,         // arguments or request malformed
    unreadableDocument = 3, // missing, not a PDF, damaged beyond reading, or encrypted
    limitsRefused = 4,      // the resource limits or the sandbox could not be set; nothing was read
    outOfMemory = 5,        // an allocation failed at the address-space limit
};

} // namespace vellicor
