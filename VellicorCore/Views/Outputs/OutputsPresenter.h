#pragma once

#include "Domain/NotionTargetSummary.h"
#include "State/ModelEditorState.h"
#include "State/OutputsState.h"

#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace vellicor {

// What the outputs page reads: the outputs fields and the model editor's
// (whether a Notion token is stored), by reference. The picker reads only
// the outputs fields.
struct OutputsInputs {
    const OutputsState& outputs;
    const ModelEditorState& modelEditor;
};

// One entry of a picker: what it reads and what it stores.
struct OutputsChoice {
    QString label;
    std::string value;

    bool operator==(const OutputsChoice&) const = default;
};

// The head of one output's card: its switch and the badge beside it.
struct OutputsCardHead {
    bool enabled = false;
    QString badgeText;
    // The badge in the accent colour (on), else the secondary one.
    bool badgeOn = false;
    QString summary;

    bool operator==(const OutputsCardHead&) const = default;
};

// What the outputs page (and the guide's step) shows.
struct OutputsView {
    OutputsCardHead pdf;
    QString pdfDirectoryPath;
    OutputsCardHead markdown;
    QString markdownDirectoryPath;
    OutputsCardHead printer;
    std::vector<OutputsChoice> printers;
    int printerIndex = 0;
    std::vector<OutputsChoice> papers;
    int paperIndex = 0;
    bool duplexEnabled = false;
    int copies = 1;
    OutputsCardHead notion;
    QString notionTargetText;
    QString browseTitle;
    bool browseEnabled = true;
    bool clearTargetEnabled = false;
    QString notionDatabaseID;
    QString tokenDraft;
    bool tokenLocked = false;
    QString tokenStatus;
    // The token status in green (stored), else grey.
    bool tokenStored = false;
    bool storeTokenEnabled = false;
    bool clearTokenEnabled = false;
    QString testTitle;
    bool testEnabled = true;

    bool operator==(const OutputsView&) const = default;
};

// One data source of the picker's list.
struct NotionTargetRow {
    NotionTargetSummary target;
    QString title;
    QString subtitle;
    // Shown as a third line only when present and not empty.
    std::optional<QString> url;

    bool operator==(const NotionTargetRow&) const = default;
};

enum class NotionTargetPickerContent { loading, list, empty };

// What the Notion target picker shows.
struct NotionTargetPickerView {
    QString searchQuery;
    QString searchTitle;
    bool searchEnabled = true;
    NotionTargetPickerContent content = NotionTargetPickerContent::empty;
    std::vector<NotionTargetRow> rows;

    bool operator==(const NotionTargetPickerView&) const = default;
};

class OutputsPresenter {
public:
    OutputsPresenter() = delete;

    static constexpr int minimumCopies = 1;
    static constexpr int maximumCopies = 9;

    static OutputsView present(const OutputsInputs& in);
    static NotionTargetPickerView presentPicker(const OutputsState& outputs);

    // "默认打印机" for the empty name, else the name with spaces for underscores.
    static QString printerLabel(const std::string& name);
    // The default printer, then each queue in order; a stored name that is
    // none of them is kept as a last entry so the picker can show it.
    static std::vector<OutputsChoice> printerChoices(const std::vector<std::string>& printers,
                                                     const std::string& selected);
    // A4 and Letter; a stored paper that is neither is kept as a last entry.
    static std::vector<OutputsChoice> paperChoices(const std::string& selected);
    static QString copiesLabel(int copies);
};

} // namespace vellicor
