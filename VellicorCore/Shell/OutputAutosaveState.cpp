/*
 * Copies the autosaved part of the outputs state into one value that can be compared with an
 * earlier one.
 */
#include "Shell/OutputAutosaveState.h"

#include "State/AppModel.h"

namespace vellicor {

OutputAutosaveState OutputAutosaveState::of(AppModel& model) {
    const auto& outputs = model.outputs().state();
    // Filled by position, in the order the fields are declared. Neighbours of one type, such as
    // the printer and paper names, would swap without a compile error.
    return {outputs.pdfEnabled,
            outputs.pdfDirectoryPath,
            outputs.markdownEnabled,
            outputs.markdownDirectoryPath,
            outputs.printerEnabled,
            outputs.selectedPrinterName,
            outputs.selectedPaperName,
            outputs.duplexEnabled,
            outputs.copies,
            outputs.notionEnabled,
            outputs.notionDatabaseID,
            outputs.notionTargetType,
            outputs.notionTargetName,
            outputs.notionTargetURL};
}

} // namespace vellicor
