/*
 * Turns the built-in topic CSV file into seed entries plus a hash of the file. load reads the
 * bytes once, parses them, treats the first row as the header and lets buildEntry look up the
 * cells of each later row by column name. fingerprint reads through the same readFile, so both
 * report the same hash while the file is unchanged.
 */
#include "Retrieval/TopicCatalogResourceLoader.h"

#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/CatalogResource.h"
#include "Retrieval/TopicCSVParser.h"

#include <charconv>
#include <cstdint>
#include <unordered_set>

namespace vellicor {
namespace {

constexpr std::string_view topicCatalogSubdirectory = "TopicCatalog";

// A decimal integer with an optional sign, digits only, within 64 bits;
// anything else (12.5, 1e3, blank) counts as 0.
std::int64_t countValue(std::string_view cell) {
    std::string text = trimmed(cell);
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so the plus is removed here. The digit test after
    // it keeps "+-5" from being read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
            return 0;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole cell must be consumed: "12.5" stops at the dot and gives 0, and so does a number
    // too large for 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return 0;
    }
    return value;
}

std::vector<std::string> keywordList(std::string_view cell) {
    std::vector<std::string> keywords;
    std::size_t start = 0;
    // With `<=` an empty cell or a trailing comma gets one last pass, whose blank keyword is
    // dropped; start then lies past the end. "a, ,b" gives "a" and "b".
    while (start <= cell.size()) {
        const auto comma = cell.find(',', start);
        const auto end = comma == std::string_view::npos ? cell.size() : comma;
        std::string keyword = trimmed(cell.substr(start, end - start));
        if (!keyword.empty()) {
            keywords.push_back(std::move(keyword));
        }
        start = end + 1;
    }
    return keywords;
}

} // namespace

TopicCatalogResourceLoader::TopicCatalogResourceLoader(ResourceLocator locator)
    : m_locator(std::move(locator)) {}

std::string TopicCatalogResourceLoader::readFile() const {
    const std::string fileName(resourceFileName);
    const auto path = locateCatalogResource(m_locator, topicCatalogSubdirectory, fileName);
    if (!path) {
        throw AppError::configuration("找不到内置 topic 目录文件：" + fileName);
    }
    return readCatalogResource(*path, "无法读取内置 topic 目录文件：" + fileName);
}

std::string TopicCatalogResourceLoader::fingerprint() const {
    return sha256Hex(readFile());
}

TopicCatalogSeedPayload TopicCatalogResourceLoader::load() const {
    const std::string bytes = readFile();
    const auto rows = TopicCSVParser::parse(bytes);
    TopicCatalogSeedPayload payload;
    // An empty file is no error: the payload has no entries but still carries a fingerprint.
    if (!rows.empty()) {
        const CSVHeader header(rows.front());
        std::unordered_set<std::string> ids;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            auto entry = buildEntry(rows[i], header);
            // A repeated topic would break the catalogue table's primary key
            // and stop the database from opening; the first row stays.
            if (entry && ids.insert(entry->id).second) {
                payload.entries.push_back(std::move(*entry));
            }
        }
    }
    // Hashes the raw bytes, not the repaired text, to match fingerprint().
    payload.fingerprint = sha256Hex(bytes);
    // Counts the entries kept, not the lines of the file.
    payload.rowCount = static_cast<std::int64_t>(payload.entries.size());
    return payload;
}

std::optional<TopicCatalogEntry> TopicCatalogResourceLoader::buildEntry(const std::vector<std::string>& row,
                                                                        const CSVHeader& header) {
    // A cell that cannot be found reads as "". A missing hierarchy column therefore drops every
    // row, while a missing optional one only leaves no description, no keywords or a count of 0.
    const auto cell = [&](std::string_view name) { return header.cell(row, name).value_or(std::string()); };
    TopicCatalogEntry entry;
    // Pairs each column with the field it fills, so one loop both stores and checks the value.
    const std::pair<std::string_view, std::string*> required[] = {
        {"topic_id", &entry.topicID},       {"topic_name", &entry.topicName},
        {"domain_id", &entry.domainID},     {"domain_name", &entry.domainName},
        {"field_id", &entry.fieldID},       {"field_name", &entry.fieldName},
        {"subfield_id", &entry.subfieldID}, {"subfield_name", &entry.subfieldName},
    };
    for (const auto& [name, field] : required) {
        *field = trimmed(cell(name));
        if (field->empty()) {
            return std::nullopt;
        }
    }
    entry.id = entry.topicID;
    entry.topicDescription = trimmedOrNil(cell("topic_description"));
    entry.keywords = keywordList(cell("keywords"));
    entry.worksCount = countValue(cell("works_count"));
    entry.citedByCount = countValue(cell("cited_by_count"));
    return entry;
}

} // namespace vellicor
