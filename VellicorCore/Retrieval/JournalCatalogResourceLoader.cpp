/*
 * Turns the built-in journal CSV files into catalogue entries plus one fingerprint of their
 * contents. Both load() and fingerprint() start from readFiles(), which returns the raw bytes in
 * enum order, and both hash those bytes in combinedFingerprint(), so the two agree as long as the
 * files stay the same. load() also parses the bytes and hands each data row to buildEntry(), which
 * rejects rows it cannot identify; load() then drops repeated ids.
 */
#include "Retrieval/JournalCatalogResourceLoader.h"

#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/EnumText.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/CSVParser.h"
#include "Retrieval/CatalogResource.h"
#include "Retrieval/ISSNParser.h"

#include <unordered_set>

namespace vellicor {
namespace {

constexpr std::string_view catalogSubdirectory = "JournalCatalog";

// Splits a cell at "|" into trimmed, distinct names in order of first appearance. "A | B||A" gives
// the parts "A", "B", "" and "A", of which "A" and "B" are kept.
std::vector<std::string> categoryList(std::string_view cell) {
    std::vector<std::string> categories;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // The bound is inclusive so that start may equal the size, after a trailing bar or for an
    // empty cell; the part is then empty and is skipped. After the last part start becomes size +
    // 1, which ends the loop.
    while (start <= cell.size()) {
        const auto bar = cell.find('|', start);
        const auto end = bar == std::string_view::npos ? cell.size() : bar;
        std::string part = trimmed(cell.substr(start, end - start));
        // The set takes a copy, because part itself is moved into the result afterwards.
        if (!part.empty() && seen.insert(part).second) {
            categories.push_back(std::move(part));
        }
        start = end + 1;
    }
    return categories;
}

// A catalogue cell's ISSN, held to the rule a typed one meets (digits, the
// check character): the files are the user's to replace, and a cell such as
// "0317-847\uFFFD" must not become a journal's identifier.
std::optional<std::string> catalogISSN(std::string_view cell) {
    auto issn = ISSNParser::normalized(cell);
    if (issn && ISSNParser::isValid(*issn)) {
        return issn;
    }
    return std::nullopt;
}

} // namespace

JournalCatalogResourceLoader::JournalCatalogResourceLoader(ResourceLocator locator)
    : m_locator(std::move(locator)) {}

std::string_view JournalCatalogResourceLoader::resourceName(JournalIndex index) {
    // These texts are the file names on disk, less the extension, so changing one changes which
    // file readFiles() looks for.
    switch (index) {
    case JournalIndex::ssci:
        return "Social Sciences Citation Index (SSCI)";
    case JournalIndex::ahci:
        return "Arts & Humanities Citation Index (AHCI)";
    case JournalIndex::scie:
        return "Science Citation Index Expanded (SCIE)";
    case JournalIndex::esci:
        return "Emerging Sources Citation Index (ESCI)";
    }
    return {};
}

std::vector<JournalCatalogResourceLoader::CatalogFile> JournalCatalogResourceLoader::readFiles() const {
    std::vector<CatalogFile> files;
    // The enum order fixes the order of the parts in the fingerprint, so reordering the cases
    // changes the fingerprint of unchanged files.
    for (const JournalIndex index : enumAllCases<JournalIndex>()) {
        const std::string fileName = std::string(resourceName(index)) + ".csv";
        const auto path = locateCatalogResource(m_locator, catalogSubdirectory, fileName);
        // One missing file fails the whole read, so a partial catalogue is not returned.
        if (!path) {
            throw AppError::configuration("找不到内置期刊目录文件：" + fileName);
        }
        files.push_back({index, readCatalogResource(*path, "无法读取内置期刊目录文件：" + fileName)});
    }
    return files;
}

std::string JournalCatalogResourceLoader::combinedFingerprint(const std::vector<CatalogFile>& files) {
    std::string joined;
    for (const auto& file : files) {
        if (!joined.empty()) {
            joined += '|';
        }
        // Hashing each file first gives parts of fixed length, so bytes moved from the end of one
        // file to the start of the next still change the result.
        joined += std::string(enumText(file.index)) + ":" + sha256Hex(file.bytes);
    }
    return sha256Hex(joined);
}

std::string JournalCatalogResourceLoader::fingerprint() const {
    return combinedFingerprint(readFiles());
}

JournalCatalogSeedPayload JournalCatalogResourceLoader::load() const {
    const auto files = readFiles();
    JournalCatalogSeedPayload payload;
    std::unordered_set<std::string> ids;
    for (const auto& file : files) {
        const auto rows = CSVParser::parse(file.bytes);
        // A file without rows has no header to read, and front() on it would be undefined. It adds
        // no entries but still counts in the fingerprint.
        if (rows.empty()) {
            continue;
        }
        // The header is built per file, so columns are found by name and may stand in a different
        // order in each file.
        const CSVHeader header(rows.front());
        for (std::size_t i = 1; i < rows.size(); ++i) {
            auto entry = buildEntry(file.index, rows[i], header);
            // A repeated journal would break the catalogue table's primary key
            // and stop the database from opening; the first row stays.
            if (entry && ids.insert(entry->id).second) {
                payload.entries.push_back(std::move(*entry));
            }
        }
    }
    // Computed from the bytes that were just parsed, not from a second read, so entries and
    // fingerprint describe the same contents.
    payload.fingerprint = combinedFingerprint(files);
    // Counts the entries kept, not the CSV rows: rejected and repeated rows are left out.
    payload.rowCount = static_cast<std::int64_t>(payload.entries.size());
    return payload;
}

std::optional<JournalCatalogEntry>
JournalCatalogResourceLoader::buildEntry(JournalIndex index, const std::vector<std::string>& row,
                                         const CSVHeader& header) {
    // A column that is absent reads as an empty cell, so it is handled like a blank value.
    const auto cell = [&](std::string_view name) { return header.cell(row, name).value_or(std::string()); };
    auto title = trimmedOrNil(cell("Journal title"));
    if (!title) {
        return std::nullopt;
    }
    JournalCatalogEntry entry;
    entry.index = index;
    entry.title = std::move(*title);
    entry.issn = catalogISSN(cell("ISSN"));
    entry.eissn = catalogISSN(cell("eISSN"));
    // The print ISSN takes precedence, and the eISSN identifies the journal only when the ISSN is
    // absent or invalid. The id below depends on this choice.
    if (entry.issn) {
        entry.primaryIdentifier = *entry.issn;
        entry.primaryIdentifierKind = JournalIdentifierKind::issn;
    } else if (entry.eissn) {
        entry.primaryIdentifier = *entry.eissn;
        entry.primaryIdentifierKind = JournalIdentifierKind::eissn;
    } else {
        return std::nullopt;
    }
    entry.publisherName = trimmedOrNil(cell("Publisher name"));
    entry.languages = trimmedOrNil(cell("Languages"));
    entry.categories = categoryList(cell("Web of Science Categories"));
    // The index text is part of the id, so a journal listed in two indexes keeps one entry in
    // each. An ISSN of 0317-8471 gives the index text, ":" and "0317-8471".
    entry.id = std::string(enumText(index)) + ":" + entry.primaryIdentifier;
    return entry;
}

} // namespace vellicor
