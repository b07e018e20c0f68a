#pragma once

namespace vellicor {

// Who asked for a paper's full text: the background prefetch (`automatic`)
// or the user, for one paper (`manual`). A refusal is silent for automatic
// work and an explained failure for manual work. Not stored.
enum class FullTextDownloadTrigger { automatic, manual };

} // namespace vellicor
