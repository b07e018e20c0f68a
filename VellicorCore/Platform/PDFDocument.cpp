/*
 * Opens PDFs through poppler and hands out page sizes, text and drawn images. The three ways of
 * opening end in the same check, so a PDFDocument is only made around a document that loaded and
 * is not locked. Each page query then fetches its page anew through Impl::page, which turns a bad
 * index into an empty result. Sizes and drawings share Impl::displayedSize, so both see the page
 * with its rotation applied.
 */
#include "Platform/PDFDocument.h"

#include "Platform/UnicodeText.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace vellicor {
namespace {

// At four bytes a pixel this caps the result's buffer at 400 MB.
constexpr std::int64_t maximumRenderedPixels = 100'000'000;
constexpr std::uint32_t white = 0x00FFFFFF;

// Poppler reports every syntax problem of a damaged file on stderr; the
// caller learns about unreadable documents from the result instead.
void silencePoppler() {
    // The error function is one setting for the whole process, and separate threads may open
    // documents at the same moment, so it is set exactly once.
    static std::once_flag once;
    std::call_once(once,
                   [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

} // namespace

// Members are destroyed in reverse order, so `document` goes before the `bytes` it may still read
// from; keep them declared in this order.
struct PDFDocument::Impl {
    std::string bytes; // backs a document opened from owned memory; never changed after opening
    std::unique_ptr<poppler::document> document;

    std::unique_ptr<poppler::page> page(int index) const {
        if (index < 0 || index >= document->pages()) {
            return nullptr;
        }
        // create_page hands ownership to the caller and may give null for a damaged page, so
        // callers check the result even for an index in range.
        return std::unique_ptr<poppler::page>(document->create_page(index));
    }

    static std::optional<PDFPageSize> displayedSize(const poppler::page& page) {
        const poppler::rectf box = page.page_rect(poppler::crop_box);
        double width = std::abs(box.width());
        double height = std::abs(box.height());
        if (!std::isfinite(width) || !std::isfinite(height)) {
            return std::nullopt;
        }
        const poppler::page::orientation_enum orientation = page.orientation();
        // Both are quarter turns, so the sides trade places: a 612 × 792 crop box is shown as 792
        // × 612.
        if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
            std::swap(width, height);
        }
        return PDFPageSize{width, height};
    }
};

PDFDocument::PDFDocument(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it. A moved-from document
// holds no Impl, and its queries must not be called.
PDFDocument::PDFDocument(PDFDocument&&) noexcept = default;
PDFDocument& PDFDocument::operator=(PDFDocument&&) noexcept = default;
PDFDocument::~PDFDocument() = default;

std::optional<PDFDocument> PDFDocument::open(const std::filesystem::path& file) {
    silencePoppler();
    std::error_code error;
    // With an error code, a path that cannot be examined gives false rather than an exception.
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->document.reset(poppler::document::load_from_file(file.string()));
    // An encrypted document opens "locked", and poppler crashes on almost any
    // question asked of a locked document: it counts as unreadable.
    if (!impl->document || impl->document->is_locked()) {
        return std::nullopt;
    }
    return PDFDocument(std::move(impl));
}

std::optional<PDFDocument> PDFDocument::openData(std::string bytes) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    // The view must be taken after the move: a short string keeps its characters inside the
    // object, so a view of the parameter would dangle. Impl lives on the heap, so the view stays
    // good when its pointer is passed on.
    const std::string_view view = impl->bytes;
    return openMemory(std::move(impl), view);
}

std::optional<PDFDocument> PDFDocument::openBorrowedData(std::string_view bytes) {
    return openMemory(std::make_unique<Impl>(), bytes);
}

std::optional<PDFDocument> PDFDocument::openMemory(std::unique_ptr<Impl> impl, std::string_view bytes) {
    silencePoppler();
    // poppler takes the length as an int; a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    impl->document.reset(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!impl->document || impl->document->is_locked()) {
        return std::nullopt;
    }
    return PDFDocument(std::move(impl));
}

int PDFDocument::pageCount() const {
    return std::max(m_impl->document->pages(), 0);
}

std::optional<PDFPageSize> PDFDocument::pageSize(int index) const {
    const auto page = m_impl->page(index);
    if (!page) {
        return std::nullopt;
    }
    return Impl::displayedSize(*page);
}

std::optional<std::string> PDFDocument::pageText(int index) const {
    const auto page = m_impl->page(index);
    if (!page) {
        return std::nullopt;
    }
    // The reading order of pdftotext: neither raw content order nor physical layout.
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    std::string_view text(utf8.data(), utf8.size());
    // A null is valid UTF-8, so trailing ones are cut here rather than left to the repair.
    while (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    return repairUTF8(text);
}

std::optional<RasterImage> PDFDocument::renderPage(int index, int width, int height) const {
    // One side is widened before multiplying, since 50000 × 50000 already overflows an int. Sides
    // below 1 are turned away first, so the buffer size below cannot come from a negative number.
    if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > maximumRenderedPixels) {
        return std::nullopt;
    }
    const auto page = m_impl->page(index);
    if (!page) {
        return std::nullopt;
    }
    const auto size = Impl::displayedSize(*page);
    if (!size) {
        return std::nullopt;
    }

    RasterImage result{width, height,
                       std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, white)};
    // Also keeps the divisions below away from zero.
    if (size->width < 1e-3 || size->height < 1e-3) {
        return result; // nothing visible to draw
    }
    // The tighter side decides: a 612 × 792 page in 1000 × 1000 pixels gets min(1.634, 1.263), so
    // it is drawn about 773 × 1000.
    const double scale = std::min(width / size->width, height / size->height);
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xFFFFFFFF);
    // A point is 1/72 inch, so 72 dpi draws one pixel per point and 72 × scale draws `scale`
    // pixels per point.
    const poppler::image image = renderer.render_page(page.get(), 72.0 * scale, 72.0 * scale);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32 || image.width() < 1 ||
        image.height() < 1) {
        return std::nullopt;
    }

    // Rounding may make the drawing a pixel larger than the box; centre it and
    // cut what lies outside.
    const int copiedWidth = std::min(width, image.width());
    const int copiedHeight = std::min(height, image.height());
    // On each axis at least one of the two offsets is 0. A drawing 773 wide in 1000 starts at
    // target column 113; one 1003 wide loses one column on the left and two on the right.
    const int targetX = (width - copiedWidth) / 2;
    const int targetY = (height - copiedHeight) / 2;
    const int sourceX = (image.width() - copiedWidth) / 2;
    const int sourceY = (image.height() - copiedHeight) / 2;
    const char* source = image.const_data();
    for (int row = 0; row < copiedHeight; ++row) {
        // Source rows are stepped by bytes_per_row, which may include padding, while the result's
        // rows lie back to back.
        const char* from =
            source + static_cast<std::ptrdiff_t>(sourceY + row) * image.bytes_per_row() + sourceX * 4;
        std::uint32_t* to = result.pixels.data() + static_cast<std::size_t>(targetY + row) * width + targetX;
        std::memcpy(to, from, static_cast<std::size_t>(copiedWidth) * 4);
    }
    return result;
}

} // namespace vellicor
