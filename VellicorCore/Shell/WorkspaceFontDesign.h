#pragma once

namespace vellicor {

// The family a font is drawn from: the sans-serif text face, the serif face
// (the product mark) or the monospaced face (technical text blocks).
enum class WorkspaceFontDesign { standard, serif, monospaced };

} // namespace vellicor
