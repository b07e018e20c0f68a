/*
 * Renders report pages into a PDF held in memory. The first beginPage opens a cairo PDF surface
 * whose stream callback appends to a string in Impl; later ones end the current page and size the
 * next. Measuring, line breaking and drawing of text all refill one shared pango layout through
 * prepare(), so the same text at the same width breaks the same way in each. Drawing and measuring
 * need a page to have been begun, and finish() closes the surface, hands out the bytes and ends
 * the use of the canvas.
 */
#include "Reports/CairoReportCanvas.h"

#include "Platform/AppError.h"
#include "Reports/LatinTextRuns.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace vellicor {
namespace detail::cairo_canvas {

constexpr std::string_view contextFailureMessage = "无法创建 PDF 绘图上下文。";

// Cairo's stream callback: closure is the string given when the surface was opened, and the pieces
// of the PDF are appended in the order they arrive. A failed append is returned as a write error,
// which stays in the surface's status until finish() reads it.
cairo_status_t appendPDFBytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) { // no exception may cross cairo's C frames
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

// Converts points to pango's integer units, 1024 to the point, so 12.5 points give 12800. A
// negative value becomes 0, because pango reads a layout width of -1 as no wrapping at all. Huge
// values stop at half the range of int, so the cast cannot overflow.
int pangoUnits(double points) {
    const double units = std::round(points * PANGO_SCALE);
    return static_cast<int>(std::clamp(units, 0.0, static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

PangoWeight pangoWeight(ReportCanvas::FontWeight weight) {
    switch (weight) {
    case ReportCanvas::FontWeight::regular:
        return PANGO_WEIGHT_NORMAL;
    case ReportCanvas::FontWeight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case ReportCanvas::FontWeight::semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case ReportCanvas::FontWeight::bold:
        return PANGO_WEIGHT_BOLD;
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return PANGO_WEIGHT_NORMAL;
}

// Drops one reference only; an object that pango still refers to from elsewhere lives on.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
// The layout takes its own reference to the list, so prepare() may drop this one when it returns.
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct LayoutIterFree {
    void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};

// Finishing makes cairo write what is still pending, the subset fonts among it, through the stream
// callback, so the target string must still exist. The surface object itself stays valid
// afterwards and can be asked for its status.
void finishSurface(cairo_surface_t* surface) {
#if defined(__SANITIZE_ADDRESS__)
    // Cairo 1.16 loses one small buffer for every CID-keyed CFF font it
    // subsets (the Noto CJK fonts are), whatever its caller does; the leak
    // checker of sanitized builds is told to look away for this call.
    __lsan::ScopedDisabler cairoSubsetLoss;
#endif
    cairo_surface_finish(surface);
}

// Pango's font maps are not thread-safe, and one keeps every font it loaded;
// each thread that draws reports keeps one for its life and drops it at its
// end (pango's own per-thread default is never released, which leak
// checkers report).
PangoFontMap* threadFontMap() {
    struct Holder {
        PangoFontMap* map = pango_cairo_font_map_new();
        ~Holder() { g_object_unref(map); }
    };
    thread_local Holder holder;
    return holder.map;
}

// Draws a laid-out text run by run, each run one cluster of all its glyphs
// and all its characters. Letter spacing leaves gaps between the glyphs
// that a PDF reader takes for spaces ("PA PE R 01"); a cluster of several
// glyphs is written with its text as one marked span, which readers
// extract whole ("PAPER 01"). The glyphs and their places are pango's own.
void showRunsAsWholeWords(cairo_t* cairo, PangoLayout* layout, double x, double y) {
    // This is the layout's own copy of the text; the item offsets used below are byte positions in
    // it.
    const char* text = pango_layout_get_text(layout);
    std::unique_ptr<PangoLayoutIter, LayoutIterFree> iter(pango_layout_get_iter(layout));
    std::vector<cairo_glyph_t> glyphs;
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
        // Pango reports a null run at the end of each line. In a do-while loop, continue still
        // evaluates the condition, so the iterator moves on.
        if (run == nullptr || run->item->length <= 0) {
            continue;
        }
        PangoRectangle logical{};
        // These extents are in layout coordinates, so logical.x already includes the shift of a
        // right-aligned line.
        pango_layout_iter_get_run_extents(iter.get(), nullptr, &logical);
        const double baseline = y + pango_units_to_double(pango_layout_iter_get_baseline(iter.get()));
        double glyphX = x + pango_units_to_double(logical.x);
        glyphs.clear();
        const PangoGlyphString* string = run->glyphs;
        for (int i = 0; i < string->num_glyphs; ++i) {
            const PangoGlyphInfo& info = string->glyphs[i];
            // Empty glyphs have no shape, and an unknown one carries a flagged character code
            // instead of a glyph number. Both are left out of the drawing, but their width still
            // moves glyphX, so the glyphs after them keep their places.
            if (info.glyph != PANGO_GLYPH_EMPTY && (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0) {
                glyphs.push_back({info.glyph, glyphX + pango_units_to_double(info.geometry.x_offset),
                                  baseline + pango_units_to_double(info.geometry.y_offset)});
            }
            glyphX += pango_units_to_double(info.geometry.width);
        }
        if (glyphs.empty()) {
            continue;
        }
        // Glyph numbers mean something only in the font that shaped them, and the font can change
        // from run to run, so it is set anew for each.
        cairo_set_scaled_font(cairo, pango_cairo_font_get_scaled_font(
                                         reinterpret_cast<PangoCairoFont*>(run->item->analysis.font)));
        // Cairo rejects clusters that do not add up to the whole text and all the glyphs. A run
        // "PAPER" with five glyphs gives the cluster {5, 5}; three Chinese characters with three
        // glyphs give {9, 3}, since the first number counts bytes.
        const cairo_text_cluster_t cluster{run->item->length, static_cast<int>(glyphs.size())};
        cairo_show_text_glyphs(cairo, text + run->item->offset, run->item->length, glyphs.data(),
                               static_cast<int>(glyphs.size()), &cluster, 1, cairo_text_cluster_flags_t{});
    } while (pango_layout_iter_next_run(iter.get()));
}

void setSource(cairo_t* cairo, const ReportCanvas::Color& color) {
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
}

} // namespace detail::cairo_canvas

// The state of one document: nothing open, then open, then finished. The surface keeps the address
// of bytes for its callback, so an Impl must stay where it is; it lives on the heap behind the
// canvas's unique_ptr.
struct CairoReportCanvas::Impl {
    std::string bytes; // the PDF as cairo writes it
    std::unique_ptr<cairo_surface_t, detail::cairo_canvas::SurfaceDestroy> surface;
    std::unique_ptr<cairo_t, detail::cairo_canvas::CairoDestroy> cairo;
    std::unique_ptr<PangoContext, detail::cairo_canvas::GObjectUnref> context;
    std::unique_ptr<PangoLayout, detail::cairo_canvas::GObjectUnref> layout;
    // finish() also empties cairo, which then looks like a canvas not yet begun; this flag is what
    // keeps beginPage from opening a second document.
    bool finished = false;

    // A document abandoned half-way (an error while drawing) is closed too.
    ~Impl() {
        layout.reset();
        context.reset();
        cairo.reset();
        // The surface is null when no page was begun or finish() has run, so it is closed only for
        // an abandoned document. The cairo context, which refers to the surface, has been released
        // by now.
        if (surface) {
            detail::cairo_canvas::finishSurface(surface.get());
        }
    }

    [[noreturn]] static void fail() {
        throw AppError::rendering(std::string(detail::cairo_canvas::contextFailureMessage));
    }

    // Guards the measuring and drawing calls, which use the cairo context and the layout without
    // further checks.
    void requireOpen() const {
        if (!cairo || finished) {
            fail();
        }
    }

    // Creates the objects in the order they depend on each other: surface, cairo context, pango
    // context, layout. The size is in points, the unit of cairo's PDF surface.
    void open(const PDFPageSize& size) {
        using namespace detail::cairo_canvas;
        surface.reset(cairo_pdf_surface_create_for_stream(appendPDFBytes, &bytes, size.width, size.height));
        // Cairo reports a failed creation through an object in an error state, not through a null
        // pointer, so the status is what has to be tested.
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            fail();
        }
        cairo.reset(cairo_create(surface.get()));
        if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
            fail();
        }
        context.reset(pango_font_map_create_context(threadFontMap()));
        // Pango's default of 96 dpi would set every size a third too large
        // on a surface whose unit is the point.
        pango_cairo_context_set_resolution(context.get(), 72);
        // Glyphs placed on whole points would leave gaps of up to half a
        // point where the face changes, which PDF readers take for spaces
        // ("链接： https"); a PDF keeps positions exact anyway.
        pango_context_set_round_glyph_positions(context.get(), FALSE);
        // Brings the pango context in line with the cairo context's target and transformation, so
        // that text is measured under the same conditions it is drawn in.
        pango_cairo_update_context(cairo.get(), context.get());
        layout.reset(pango_layout_new(context.get()));
    }

    // Puts the text into the shared layout at that width.
    void prepare(const Text& text, double width) {
        using namespace detail::cairo_canvas;
        // The attribute ranges below are byte offsets into this string, not character counts.
        const std::string joined = text.joined();
        PangoLayout* target = layout.get();
        pango_layout_set_text(target, joined.data(), static_cast<int>(joined.size()));

        const TextStyle& style = text.style;
        std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(pango_font_description_new());
        pango_font_description_set_family(font.get(), style.fontFamily.c_str());
        pango_font_description_set_weight(font.get(), pangoWeight(style.weight));
        pango_font_description_set_style(font.get(), style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        // An absolute size is in device units, which are points here, so it does not depend on the
        // resolution: 10.5 points give 10752.
        pango_font_description_set_absolute_size(font.get(), style.fontSize * PANGO_SCALE);
        pango_layout_set_font_description(target, font.get());

        std::unique_ptr<PangoAttrList, AttrListUnref> attributes(pango_attr_list_new());
        // A word broken at the line's end gets no hyphen: it would change
        // the addresses the link lines print.
        pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
        if (style.kerning != 0) {
            // A new attribute covers the whole text until its start and end are set, so the
            // spacing applies to all spans. Half a point of kerning gives 512 units.
            pango_attr_list_insert(attributes.get(), pango_attr_letter_spacing_new(static_cast<int>(
                                                         std::round(style.kerning * PANGO_SCALE))));
        }
        // Runs along the spans in bytes: a span "ab" followed by "论文" gives the ranges 0 to 2 and
        // 2 to 8.
        std::size_t offset = 0;
        for (const auto& span : text.spans) {
            const auto start = static_cast<guint>(offset);
            const auto end = static_cast<guint>(offset + span.text.size());
            // A span can add italics but cannot take them away from a style that is italic as a
            // whole.
            if (span.italic) {
                PangoAttribute* italic = pango_attr_style_new(PANGO_STYLE_ITALIC);
                italic->start_index = start;
                italic->end_index = end;
                // The list takes ownership of what is inserted, so the attributes are not freed
                // here.
                pango_attr_list_insert(attributes.get(), italic);
            }
            if (span.bold) {
                PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
                bold->start_index = start;
                bold->end_index = end;
                pango_attr_list_insert(attributes.get(), bold);
            }
            // Moving the baseline does not change the size of the letters, so a shifted span gets
            // two attributes: one that moves it and one that makes it smaller.
            if (span.shift != Shift::none) {
                const bool sub = span.shift == Shift::subscript;
                PangoAttribute* shift = pango_attr_baseline_shift_new(sub ? PANGO_BASELINE_SHIFT_SUBSCRIPT
                                                                          : PANGO_BASELINE_SHIFT_SUPERSCRIPT);
                shift->start_index = start;
                shift->end_index = end;
                pango_attr_list_insert(attributes.get(), shift);
                PangoAttribute* scale = pango_attr_font_scale_new(sub ? PANGO_FONT_SCALE_SUBSCRIPT
                                                                      : PANGO_FONT_SCALE_SUPERSCRIPT);
                scale->start_index = start;
                scale->end_index = end;
                pango_attr_list_insert(attributes.get(), scale);
            }
            offset += span.text.size();
        }
        // Without a Latin family the whole text stays in style.fontFamily.
        if (!style.latinFontFamily.empty()) {
            // Latin stretches in the Latin face, the rest in the CJK face:
            // one family list for both would set either "Alzheimer’s" with a
            // full-width apostrophe or Chinese quotes narrow.
            for (const auto& range : LatinTextRuns::ranges(joined)) {
                PangoAttribute* family = pango_attr_family_new(style.latinFontFamily.c_str());
                family->start_index = static_cast<guint>(range.begin);
                family->end_index = static_cast<guint>(range.end);
                pango_attr_list_insert(attributes.get(), family);
            }
        }
        // Replaces the former list as a whole, so no span or kerning of the previous text is left
        // in the shared layout.
        pango_layout_set_attributes(target, attributes.get());

        // Width, wrapping, spacing and alignment are set on every call for the same reason: the
        // layout still holds the values of the last text.
        pango_layout_set_width(target, pangoUnits(width));
        // Lines break between words where they can; a word too long for a line of its own, such as
        // a long address, is broken inside.
        pango_layout_set_wrap(target, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_spacing(target, pangoUnits(style.lineSpacing));
        pango_layout_set_alignment(target, style.alignment == Alignment::right ? PANGO_ALIGN_RIGHT
                                                                               : PANGO_ALIGN_LEFT);
    }
};

// No document exists yet, as the surface needs a page size that only the first beginPage brings.
CairoReportCanvas::CairoReportCanvas()
    : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can delete Impl only where the type is complete.
CairoReportCanvas::~CairoReportCanvas() = default;

void CairoReportCanvas::beginPage(const PDFPageSize& size) {
    if (m_impl->finished) {
        Impl::fail();
    }
    if (!m_impl->cairo) {
        m_impl->open(size);
        return;
    }
    // Ends the current page first: cairo wants a new size to be set before anything is drawn on
    // the page it applies to, so the other order would address the page already drawn.
    cairo_show_page(m_impl->cairo.get());
    cairo_pdf_surface_set_size(m_impl->surface.get(), size.width, size.height);
}

double CairoReportCanvas::textHeight(const Text& text, double width) {
    m_impl->requireOpen();
    // Pango gives even an empty text the height of one line, so emptiness is answered here with 0.
    if (text.empty()) {
        return 0;
    }
    m_impl->prepare(text, width);
    PangoRectangle logical{};
    pango_layout_get_extents(m_impl->layout.get(), nullptr, &logical);
    return pango_units_to_double(logical.height);
}

// Returns for each laid-out line the byte offset where it ends and its lower edge in points,
// counted from the top of the text. A line ends where the next one starts, so white space or a
// line break between them belongs to the earlier line.
std::vector<ReportCanvas::Line> CairoReportCanvas::lines(const Text& text, double width) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    std::vector<Line> result;
    if (text.empty()) {
        return result;
    }
    m_impl->prepare(text, width);
    std::unique_ptr<PangoLayoutIter, LayoutIterFree> iter(pango_layout_get_iter(m_impl->layout.get()));
    std::vector<std::size_t> starts;
    do {
        PangoRectangle logical{};
        pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
        const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
        starts.push_back(static_cast<std::size_t>(line->start_index));
        // The 0 holds the place of the end offset, which is known only once the next line's start
        // has been read.
        result.push_back({0, pango_units_to_double(logical.y + logical.height)});
    } while (pango_layout_iter_next_line(iter.get()));
    const std::size_t length = text.joined().size();
    for (std::size_t i = 0; i < result.size(); ++i) {
        // In a text of 30 bytes, lines starting at 0, 12 and 25 end at 12, 25 and 30.
        result[i].end = i + 1 < starts.size() ? starts[i + 1] : length;
    }
    return result;
}

// Uses the frame's top left corner and its width. The height is not looked at, so longer text runs
// on below the frame; callers can ask textHeight() or lines() beforehand.
void CairoReportCanvas::drawText(const Text& text, const Rect& frame) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    if (text.empty()) {
        return;
    }
    m_impl->prepare(text, frame.width);
    cairo_t* cairo = m_impl->cairo.get();
    cairo_save(cairo);
    setSource(cairo, text.style.color);
    // Only letter-spaced text needs the run-by-run way. Pango draws the rest itself, with the top
    // left corner of the layout at the current point.
    if (text.style.kerning != 0) {
        showRunsAsWholeWords(cairo, m_impl->layout.get(), frame.x, frame.y);
    } else {
        cairo_move_to(cairo, frame.x, frame.y);
        pango_cairo_show_layout(cairo, m_impl->layout.get());
    }
    cairo_restore(cairo);
}

// The stroke lies centred on the line: a width of 1 at y = 100 covers 99.5 to 100.5. Save and
// restore keep the colour and the line width from reaching later drawing.
void CairoReportCanvas::strokeLine(double x1, double y1, double x2, double y2, double width,
                                   const Color& color) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    cairo_t* cairo = m_impl->cairo.get();
    cairo_save(cairo);
    setSource(cairo, color);
    cairo_set_line_width(cairo, width);
    cairo_move_to(cairo, x1, y1);
    cairo_line_to(cairo, x2, y2);
    cairo_stroke(cairo);
    cairo_restore(cairo);
}

void CairoReportCanvas::fillRect(const Rect& rect, const Color& color) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    cairo_t* cairo = m_impl->cairo.get();
    cairo_save(cairo);
    setSource(cairo, color);
    cairo_rectangle(cairo, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

void CairoReportCanvas::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    // Limits the radius to half the shorter side, since larger corners would overlap: a 20 by 8
    // rectangle with radius 6 gets 4, which makes its short ends half circles. A negative radius
    // becomes 0 and gives square corners.
    const double r = std::max(0.0, std::min({radius, rect.width / 2, rect.height / 2}));
    cairo_t* cairo = m_impl->cairo.get();
    constexpr double quarter = std::numbers::pi / 2;
    cairo_save(cairo);
    setSource(cairo, color);
    // Starts without a current point; otherwise cairo would join an earlier point to the first arc
    // with a line.
    cairo_new_sub_path(cairo);
    // With y pointing down, growing angles turn clockwise. The arcs go top right, bottom right,
    // bottom left, top left; cairo joins each to the one before with a straight edge, and closing
    // the path adds the top edge.
    cairo_arc(cairo, rect.x + rect.width - r, rect.y + r, r, -quarter, 0);
    cairo_arc(cairo, rect.x + rect.width - r, rect.y + rect.height - r, r, 0, quarter);
    cairo_arc(cairo, rect.x + r, rect.y + rect.height - r, r, quarter, 2 * quarter);
    cairo_arc(cairo, rect.x + r, rect.y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cairo);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

// Scales the picture to fill the frame, width and height separately, so its proportions are kept
// only if the frame has them too. A picture that cannot be used is left out and the report goes on
// without it.
void CairoReportCanvas::drawImage(const ReportImage& image, const Rect& frame) {
    using namespace detail::cairo_canvas;
    m_impl->requireOpen();
    // The pixel count must match exactly, because the row copy below relies on it. The negated
    // comparisons also turn away a frame size that is not a number.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) ||
        !(frame.width > 0) || !(frame.height > 0)) {
        return; // a zero scale would put the whole context into an error state
    }
    // The PDF surface keeps the picture until the page ends, so it gets a
    // copy of its own rather than a view of the caller's pixels.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> picture(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it does not work from an outdated state.
    cairo_surface_flush(picture.get());
    unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    // The source rows lie packed while cairo sets its own row length, so each row is copied
    // separately: at width 3, row 2 starts at source pixel 6 and at byte 2 * stride in the copy.
    // Nothing is converted, so the pixels must already be native-endian ARGB with premultiplied
    // alpha.
    for (int row = 0; row < image.height; ++row) {
        std::memcpy(data + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                    image.pixels.data() +
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width),
                    static_cast<std::size_t>(image.width) * 4);
    }
    cairo_surface_mark_dirty(picture.get());

    cairo_t* cairo = m_impl->cairo.get();
    cairo_save(cairo);
    // The clip is set while coordinates are still page points; it keeps the smoothed edges of the
    // scaled picture inside the frame.
    cairo_rectangle(cairo, frame.x, frame.y, frame.width, frame.height);
    cairo_clip(cairo);
    cairo_translate(cairo, frame.x, frame.y);
    // From here on one unit is one picture pixel: 200 pixels across a frame of 50 points give a
    // factor of 0.25. The source is set after this, because cairo ties a pattern to the
    // transformation in force at that moment.
    cairo_scale(cairo, frame.width / image.width, frame.height / image.height);
    cairo_set_source_surface(cairo, picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BEST);
    cairo_paint(cairo);
    cairo_restore(cairo);
}

std::string CairoReportCanvas::finish() {
    m_impl->requireOpen();
    // Set before anything can fail, so the canvas counts as closed even when this call throws.
    m_impl->finished = true;
    m_impl->layout.reset();
    m_impl->context.reset();
    cairo_show_page(m_impl->cairo.get());
    // Errors stick to a cairo context, so this one test covers the drawing on all pages. It has to
    // come before the context is released.
    const bool drawn = cairo_status(m_impl->cairo.get()) == CAIRO_STATUS_SUCCESS;
    m_impl->cairo.reset();
    detail::cairo_canvas::finishSurface(m_impl->surface.get());
    // Read after finishing, since the last writes happen there and a failed append shows up only
    // now.
    const bool written = cairo_surface_status(m_impl->surface.get()) == CAIRO_STATUS_SUCCESS;
    // With the surface gone, the destructor has nothing left to finish.
    m_impl->surface.reset();
    if (!drawn || !written) {
        Impl::fail();
    }
    return std::move(m_impl->bytes);
}

} // namespace vellicor
