#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// Bibliographic numbering of a work. OpenAlex sends these as text, number or
// null; each decodes leniently (see from_json) and a value of any other kind
// reads as absent instead of failing the work.
struct OpenAlexBiblio {
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> firstPage;
    std::optional<std::string> lastPage;

    bool operator==(const OpenAlexBiblio&) const = default;
};

// One work of an OpenAlex works answer, as far as the client reads it. Read
// only; keys not listed are ignored, a mistyped value fails the whole answer.
struct OpenAlexWork {
    struct Source {
        std::optional<std::string> displayName;
        std::optional<std::string> issnL;
        std::optional<std::vector<std::string>> issn;

        bool operator==(const Source&) const = default;
    };
    struct PrimaryLocation {
        std::optional<std::string> landingPageURL;
        std::optional<Source> source;

        bool operator==(const PrimaryLocation&) const = default;
    };
    struct Author {
        std::optional<std::string> displayName;

        bool operator==(const Author&) const = default;
    };
    struct Authorship {
        std::optional<Author> author;

        bool operator==(const Authorship&) const = default;
    };
    // Word to its positions in the abstract.
    using InvertedIndex = std::map<std::string, std::vector<std::int64_t>>;

    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> doi;
    std::optional<std::string> publicationDate;
    std::optional<std::int64_t> publicationYear;
    std::optional<std::int64_t> citedByCount;
    std::optional<InvertedIndex> abstractInvertedIndex;
    std::optional<OpenAlexBiblio> biblio;
    std::optional<PrimaryLocation> primaryLocation;
    std::vector<Authorship> authorships; // required, may be empty

    bool operator==(const OpenAlexWork&) const = default;
};

// Each biblio field, first match wins: a text trimmed (blank gives absent);
// a whole number as its decimal text; a real number equal to its rounded
// value and within 64 bits as that integer's text, otherwise its shortest
// decimal text ("12.5"); anything else absent. Never throws for a field.
void from_json(const Json& json, OpenAlexBiblio& biblio);
void from_json(const Json& json, OpenAlexWork::Source& source);
void from_json(const Json& json, OpenAlexWork::PrimaryLocation& location);
void from_json(const Json& json, OpenAlexWork::Author& author);
void from_json(const Json& json, OpenAlexWork::Authorship& authorship);
// Throws JSONDecodeError for a missing "id" or "authorships" or any mistyped value.
void from_json(const Json& json, OpenAlexWork& work);

} // namespace vellicor
