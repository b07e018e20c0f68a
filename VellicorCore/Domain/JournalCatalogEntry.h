#pragma once

#include "Domain/JournalSource.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// One journal in one citation index of the built-in catalogue (a journal in
// two indices is two entries). `id` is "<index>:<primaryIdentifier>".
struct JournalCatalogEntry {
    std::string id;
    JournalIndex index = JournalIndex::ssci;
    std::string title;
    std::optional<std::string> issn;
    std::optional<std::string> eissn;
    std::optional<std::string> publisherName;
    std::optional<std::string> languages;
    // Web of Science categories in catalogue order; may be empty.
    std::vector<std::string> categories;
    // The ISSN when the journal has one, else the eISSN; a catalogue source
    // subscribes by it.
    std::string primaryIdentifier;
    JournalIdentifierKind primaryIdentifierKind = JournalIdentifierKind::issn;

    bool operator==(const JournalCatalogEntry&) const = default;
};

// Every non-optional key is required; absent optionals are left out.
void to_json(Json& json, const JournalCatalogEntry& entry);
void from_json(const Json& json, JournalCatalogEntry& entry);

// The index filter of the journal catalogue browser; no JSON form.
enum class JournalCatalogFilterIndex { all, ssci, ahci, scie, esci };

template <>
struct EnumTextTable<JournalCatalogFilterIndex> {
    static constexpr std::pair<JournalCatalogFilterIndex, std::string_view> entries[] = {
        {JournalCatalogFilterIndex::all, "all"},   {JournalCatalogFilterIndex::ssci, "ssci"},
        {JournalCatalogFilterIndex::ahci, "ahci"}, {JournalCatalogFilterIndex::scie, "scie"},
        {JournalCatalogFilterIndex::esci, "esci"},
    };
};

} // namespace vellicor
