#pragma once

#include "Platform/RasterImage.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// How large a page is shown, in points (1/72 inch): its crop box (the part a
// viewer shows, usually equal to the media box), turned by the page's rotation.
struct PDFPageSize {
    double width = 0;
    double height = 0;

    bool operator==(const PDFPageSize&) const = default;
};

// A PDF opened for reading (poppler). Opening never crashes on bad input: a
// file that is missing, not a PDF, too damaged to read, or encrypted with a
// password it does not know gives no document. One document is used by one
// thread at a time; separate documents may be used on separate threads.
class PDFDocument {
public:
    static std::optional<PDFDocument> open(const std::filesystem::path& file);
    // Reads the document from bytes in memory (the document keeps them).
    static std::optional<PDFDocument> openData(std::string bytes);
    // Reads the document from bytes the caller keeps unchanged for the
    // document's whole life (no copy of a large download).
    static std::optional<PDFDocument> openBorrowedData(std::string_view bytes);

    PDFDocument(PDFDocument&&) noexcept;
    PDFDocument& operator=(PDFDocument&&) noexcept;
    ~PDFDocument();

    int pageCount() const;

    // Pages are counted from 0; an index without a readable page gives nothing.
    std::optional<PDFPageSize> pageSize(int index) const;
    // The page's text in reading order as valid UTF-8 (ill-formed bytes become
    // U+FFFD); "" for a page without a text layer.
    std::optional<std::string> pageText(int index) const;
    // The page drawn on white, scaled to fit inside `width` × `height` pixels
    // keeping its proportions and centred there. Nothing for a size below 1
    // or above 100 million pixels, or when drawing fails.
    std::optional<RasterImage> renderPage(int index, int width, int height) const;

private:
    struct Impl;
    explicit PDFDocument(std::unique_ptr<Impl> impl);
    static std::optional<PDFDocument> openMemory(std::unique_ptr<Impl> impl, std::string_view bytes);
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellicor
