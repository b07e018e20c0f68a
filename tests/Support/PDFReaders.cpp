#include "Support/PDFReaders.h"

namespace vellicor::test {

PDFReaderProcess builtPDFReader() {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_PATH;
    return reader;
}

PDFReaderProcess pdfReaderStandIn(std::chrono::milliseconds timeout, ProcessResourceLimits limits) {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_STAND_IN_PATH;
    reader.limits = limits;
    reader.timeout = timeout;
    return reader;
}

} // namespace vellicor::test
