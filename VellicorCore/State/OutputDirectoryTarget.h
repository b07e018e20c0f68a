#pragma once

namespace vellicor {

// Which report folder a folder action concerns: the PDF output's (editor
// field pdfDirectoryPath) or the Markdown output's (markdownDirectoryPath).
enum class OutputDirectoryTarget { pdf, markdown };

} // namespace vellicor
