#pragma once

#include "Domain/ZoteroLibraryTarget.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct ZoteroAPICollectionEnvelope;

// Which Zotero libraries, and which collections of them, an API key may
// write into: the choices of the library picker and what a sync checks its
// stored target against. Immutable; calls may run on several threads at
// once. Blocks; failures are those of ZoteroWebAPIClient (AppError of kind
// zotero), a stopped listing throws CancellationError; no partial list is
// ever returned.
class ZoteroWebLibraries {
public:
    // Lists are read this many records per request.
    static constexpr std::size_t pageSize = 100;
    // A list that is still full after this many pages is refused: a real
    // account never has that many groups or collections, and a server that
    // keeps answering full pages would otherwise be read forever.
    static constexpr std::size_t maximumPages = 200;
    // Every entry carries the names of all its ancestors, so a chain of
    // nested collections costs the square of its length; real trees are a
    // handful of levels deep.
    static constexpr std::int64_t maximumCollectionDepth = 64;
    static constexpr std::string_view personalLibraryName = "个人文库";

    explicit ZoteroWebLibraries(ZoteroWebAPIClient client);

    // Every writable library (the personal one first, then the groups by
    // name), each followed by its collections in pre-order: a collection
    // directly after its parent, siblings by name. Empty when the key may
    // write nowhere.
    std::vector<ZoteroLibraryTarget> listWritableLibraries(const std::string& apiKey,
                                                           std::stop_token stop = {}) const;

    // The collection entries of one library entry, in the order above.
    std::vector<ZoteroLibraryTarget> listCollections(const ZoteroLibraryTarget& library,
                                                     const std::string& apiKey,
                                                     std::stop_token stop = {}) const;

    // The entries of `collections` under `library`: pre-order from the top
    // level (collections without a parent), siblings sorted by name, paths of
    // names joined with " / ", depth 1 at the top. A collection whose parent
    // is not in the list never appears, nor does one with a blank key; of a
    // key listed twice only the first is taken. A tree deeper than
    // maximumCollectionDepth throws AppError::zotero. Pure.
    static std::vector<ZoteroLibraryTarget>
    flattenCollections(const ZoteroLibraryTarget& library,
                       const std::vector<ZoteroAPICollectionEnvelope>& collections);

private:
    ZoteroWebAPIClient m_client;
};

} // namespace vellicor
