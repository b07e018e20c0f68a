#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellicor {

// Stored texts of an enumeration. Specialise next to the enumeration:
//
//   template <> struct EnumTextTable<RunStatus> {
//       static constexpr std::pair<RunStatus, std::string_view> entries[] = {
//           {RunStatus::running, "running"}, ...};
//   };
//
// The table's order is the enumeration's case order (allCases).
template <class E>
struct EnumTextTable;

template <class E>
concept TextEnum = std::is_enum_v<E> && requires {
    EnumTextTable<E>::entries;
};

// The stored text of a case.
template <TextEnum E>
constexpr std::string_view enumText(E value) {
    for (const auto& [candidate, text] : EnumTextTable<E>::entries) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

// The case whose stored text is exactly `text` (case-sensitive); nothing otherwise.
template <TextEnum E>
constexpr std::optional<E> enumFromText(std::string_view text) {
    for (const auto& [candidate, stored] : EnumTextTable<E>::entries) {
        if (stored == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Every case in declaration order.
template <TextEnum E>
std::vector<E> enumAllCases() {
    std::vector<E> cases;
    for (const auto& entry : EnumTextTable<E>::entries) {
        cases.push_back(entry.first);
    }
    return cases;
}

} // namespace vellicor
