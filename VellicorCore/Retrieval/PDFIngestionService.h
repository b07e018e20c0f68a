#pragma once

#include "Platform/PDFPageSelection.h"
#include "Platform/PDFReaderProcess.h"
#include "Retrieval/PDFIngestionResult.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

// Turns a cached PDF into what a full-text analysis receives: at most ten
// sampled pages, each with its whitespace-normalised text and a PNG image,
// and the combined text of those pages. The document is read in the PDF
// reader program, so a file that crashes or hangs the PDF library only
// counts as unreadable. A plain value; blocking, callable from several
// threads at once (each call starts its own reader).
struct PDFIngestionService {
    // Pixel width of every page image; its height follows the page, held
    // between a tenth and ten times the width. An image of more than four
    // million pixels is scaled down to that size instead.
    double renderWidth = 1400;
    std::size_t maxExtractedCharactersPerPage = 2000;
    std::size_t maxCombinedTextCharacters = 12000;
    // Where the pages are read: the installed reader program by default.
    PDFReaderProcess reader = PDFReaderProcess::standard();

    // Throws AppError::rendering "无法读取论文 PDF。" when the file is missing,
    // not a PDF that can be read (encrypted ones included), crashes or
    // exhausts the reader, or lists pages of which none can be produced; and
    // "无法渲染论文 PDF 页面。" when a sampled page cannot be drawn as PNG (no
    // partial result). Throws the reader's AppError::rendering when it cannot
    // be started and CancellationError when `stop` is triggered. A document
    // without pages gives an empty result. Character limits count
    // user-perceived characters.
    PDFIngestionResult ingest(const std::filesystem::path& pdfAt, std::stop_token stop = {}) const;

    // 0-based indices, ascending: every page of a document of at most 12
    // pages; otherwise pages 1-4, the pages nearest 33, 50, 66 and 80 percent,
    // and the last two (1-based), without duplicates.
    static std::vector<int> selectedPageIndices(int pageCount);
    // The same choice said to the reader before the page count is known.
    static PDFPageSelection sampledPages();

    // Every run of white space (newlines included) becomes one space; no
    // white space at either end; nothing gives "".
    static std::string normalizedText(const std::optional<std::string>& text);

    bool operator==(const PDFIngestionService&) const = default;
};

} // namespace vellicor
