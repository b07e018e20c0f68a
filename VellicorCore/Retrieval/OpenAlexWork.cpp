/*
 * Fills a work and its nested parts from JSON, one from_json overload per type, with the work's
 * overload reaching the others through the typed field helpers. Those helpers reject a mistyped
 * value, whereas the biblio numbering goes through flexibleString, which turns text or a number
 * into text and reads other kinds as absent.
 */
#include "Retrieval/OpenAlexWork.h"

#include "Platform/Json.h"
#include "Platform/NumberText.h"
#include "Platform/UnicodeText.h"

#include <cmath>

namespace vellicor {
namespace {

std::optional<std::string> flexibleString(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    const Json& value = *it;
    if (value.is_string()) {
        return trimmedOrNil(value.get_ref<const std::string&>());
    }
    // Tested before the signed case because is_number_integer() also accepts unsigned values;
    // 18446744073709551615 read as int64 would come out as -1.
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 12.0 rounds to itself and gives "12"; 12.5 rounds to 13, differs, and goes on to
        // formatReal.
        const double rounded = std::round(number); // halves away from zero
        // 2^63 itself is out of range; every double below it converts exactly.
        if (rounded == number && rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0) {
            // The range test has to come before this cast, since converting a double outside the
            // int64 range is undefined behaviour.
            return std::to_string(static_cast<std::int64_t>(rounded));
        }
        return formatReal(number);
    }
    // Null, booleans, arrays and objects end up here.
    return std::nullopt;
}

} // namespace

void from_json(const Json& json, OpenAlexBiblio& biblio) {
    // flexibleString answers a non-object with nothing, so without this check a biblio sent as a
    // bare string would pass as four absent fields.
    if (!json.is_object()) {
        throw JSONDecodeError("expected an object");
    }
    biblio.volume = flexibleString(json, "volume");
    biblio.issue = flexibleString(json, "issue");
    biblio.firstPage = flexibleString(json, "first_page");
    biblio.lastPage = flexibleString(json, "last_page");
}

void from_json(const Json& json, OpenAlexWork::Source& source) {
    source.displayName = jsonOptional<std::string>(json, "display_name");
    source.issnL = jsonOptional<std::string>(json, "issn_l");
    source.issn = jsonOptional<std::vector<std::string>>(json, "issn");
}

void from_json(const Json& json, OpenAlexWork::PrimaryLocation& location) {
    location.landingPageURL = jsonOptional<std::string>(json, "landing_page_url");
    location.source = jsonOptional<OpenAlexWork::Source>(json, "source");
}

void from_json(const Json& json, OpenAlexWork::Author& author) {
    author.displayName = jsonOptional<std::string>(json, "display_name");
}

void from_json(const Json& json, OpenAlexWork::Authorship& authorship) {
    authorship.author = jsonOptional<OpenAlexWork::Author>(json, "author");
}

void from_json(const Json& json, OpenAlexWork& work) {
    work.id = jsonRequired<std::string>(json, "id");
    work.title = jsonOptional<std::string>(json, "title");
    work.doi = jsonOptional<std::string>(json, "doi");
    work.publicationDate = jsonOptional<std::string>(json, "publication_date");
    work.publicationYear = jsonOptional<std::int64_t>(json, "publication_year");
    work.citedByCount = jsonOptional<std::int64_t>(json, "cited_by_count");
    work.abstractInvertedIndex = jsonOptional<OpenAlexWork::InvertedIndex>(json, "abstract_inverted_index");
    work.biblio = jsonOptional<OpenAlexBiblio>(json, "biblio");
    work.primaryLocation = jsonOptional<OpenAlexWork::PrimaryLocation>(json, "primary_location");
    work.authorships = jsonRequired<std::vector<OpenAlexWork::Authorship>>(json, "authorships");
}

} // namespace vellicor
