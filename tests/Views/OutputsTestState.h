#pragma once

#include "Domain/SharedCredentialKind.h"
#include "Views/Outputs/OutputsPresenter.h"

namespace vellicor::test {

// The fields the outputs page and the Notion target picker read, held by
// value: the presenter and page tests and the screenshot scenes set them and
// present `inputs()` (the picker: `outputs`). Every output starts switched
// off, duplex too, with no token stored.
struct OutputsTestState {
    OutputsState outputs;
    ModelEditorState modelEditor;

    OutputsTestState() {
        outputs.pdfEnabled = false;
        outputs.duplexEnabled = false;
    }

    OutputsInputs inputs() const { return {outputs, modelEditor}; }

    void setTokenStored(bool stored) {
        if (stored) {
            modelEditor.configuredCredentialKinds.insert(SharedCredentialKind::notionToken());
        } else {
            modelEditor.configuredCredentialKinds.erase(SharedCredentialKind::notionToken());
        }
    }
};

} // namespace vellicor::test
