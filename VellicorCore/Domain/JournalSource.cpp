/*
 * Derives the display texts, ordering key and comparison value of a subscription source, and
 * converts the source to and from JSON. The source kind usually decides which fields matter, but a
 * journal kind can also carry a topic and a keyword subscription, so several methods look at those
 * as well. The display methods compute from the current fields on every call and change nothing.
 * Optional names go through one blank check, so a name of only spaces counts as missing.
 */
#include "Domain/JournalSource.h"

#include "Domain/JSONDate.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

bool hasText(const std::optional<std::string>& text) {
    return text && !isBlank(*text);
}

// False for an absent subscription as well as for another mode, so callers that must tell these
// apart test for presence first.
bool isClassic(const std::optional<KeywordSubscription>& subscription) {
    return subscription && subscription->mode == KeywordSubscriptionMode::classic;
}

// Builds the text from the number alone; 30 gives "最近 30 天", and an absent number gives no text
// rather than a default.
std::optional<std::string> latestSummary(const std::optional<std::int64_t>& days) {
    if (!days) {
        return std::nullopt;
    }
    return "最近 " + std::to_string(*days) + " 天";
}

std::optional<std::string> classicSummary(const std::optional<std::int64_t>& citations) {
    if (!citations) {
        return std::nullopt;
    }
    return "被引至少 " + std::to_string(*citations) + " 次";
}

} // namespace

bool isThemeKind(JournalSourceKind kind) {
    return kind == JournalSourceKind::topicLatest || kind == JournalSourceKind::topicClassic ||
           kind == JournalSourceKind::keywordSearch;
}

// The views point at string literals, so they stay valid for the whole run. These labels are for
// display only; the stored texts come from EnumTextTable.
std::string_view label(JournalIndex index) {
    switch (index) {
    case JournalIndex::ssci:
        return "SSCI";
    case JournalIndex::ahci:
        return "A&HCI";
    case JournalIndex::scie:
        return "SCI";
    case JournalIndex::esci:
        return "ESCI";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// The values are matched to CleanupSignature by position, so their order must follow its
// declaration: two swapped neighbours of the same type would still compile. A field added to
// JournalSource has to be added in both places to take part in the comparison.
JournalSource::CleanupSignature JournalSource::cleanupSignature() const {
    return {id,
            workflowID,
            issn,
            journalTitle,
            sourceKind,
            sourceIndex,
            selectedCategory,
            identifierKind,
            eissn,
            topicID,
            topicName,
            topicDomainID,
            topicDomainName,
            topicFieldID,
            topicFieldName,
            topicSubfieldID,
            topicSubfieldName,
            latestWithinDays,
            classicMinCitations,
            keywordSubscription,
            allowedJournalIndices,
            enabled,
            createdAt};
}

// A topic name wins for journal kinds too. Names are tested for blankness but returned untrimmed,
// and the final fallback to `issn` is not tested at all.
std::string JournalSource::displayTitle() const {
    if (hasText(topicName)) {
        return *topicName;
    }
    if (isThemeKind(sourceKind)) {
        return "主题订阅";
    }
    if (hasText(journalTitle)) {
        return *journalTitle;
    }
    return issn;
}

std::vector<JournalIndex> JournalSource::effectiveAllowedJournalIndices() const {
    // Works on a copy, so the stored choice keeps its order and repeats.
    std::vector<JournalIndex> indices = allowedJournalIndices;
    std::sort(indices.begin(), indices.end(),
              [](JournalIndex a, JournalIndex b) { return enumText(a) < enumText(b); });
    // std::unique drops only neighbouring repeats, which is why the sort comes first: ssci, ahci,
    // ssci becomes ahci, ssci.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // The full list is not sorted by text, so choosing all four indices and choosing none give the
    // same set in a different order.
    if (indices.empty()) {
        return enumAllCases<JournalIndex>();
    }
    return indices;
}

// With all four chosen this reads "A&HCI / ESCI / SCI / SSCI"; with none chosen, "SSCI / A&HCI /
// SCI / ESCI".
std::string JournalSource::allowedJournalIndicesSummary() const {
    std::string summary;
    for (const auto index : effectiveAllowedJournalIndices()) {
        if (!summary.empty()) {
            summary += " / ";
        }
        summary += label(index);
    }
    return summary;
}

// The key is not unique: two latest-theme sources share "theme:latest", so it cannot identify a
// source by itself.
std::string JournalSource::stableSubscriptionKey() const {
    switch (sourceKind) {
    case JournalSourceKind::topicLatest:
        return "theme:latest";
    case JournalSourceKind::topicClassic:
        return "theme:classic";
    case JournalSourceKind::keywordSearch:
        // A keyword source with a subscription gets the same key as a topic source of that mode;
        // without one it has no mode to go by.
        if (keywordSubscription) {
            return isClassic(keywordSubscription) ? "theme:classic" : "theme:latest";
        }
        return "keyword:workflow";
    case JournalSourceKind::manual:
    case JournalSourceKind::catalog:
        // Both parts are needed, the topic for the identity and the subscription for the mode; a
        // journal source lacking either falls through to its `issn`.
        if (topicID && keywordSubscription) {
            return "topic:" + *topicID + ":" + (isClassic(keywordSubscription) ? "classic" : "latest");
        }
        break;
    }
    return issn;
}

std::string JournalSource::topicHierarchySummary() const {
    std::string summary;
    // Pointers avoid copying the optional names, and the order of this list is the order in the
    // text.
    for (const auto* part : {&topicDomainName, &topicFieldName, &topicSubfieldName}) {
        if (!hasText(*part)) {
            continue;
        }
        // Testing the text built so far, not the position, avoids a stray separator when a level
        // is blank: a domain and a subfield without a field are joined by a single " · ".
        if (!summary.empty()) {
            summary += " · ";
        }
        summary += trimmed(**part);
    }
    return summary;
}

// The two topic kinds fix the mode themselves, even if a keyword subscription says otherwise.
// Other kinds take the mode from the subscription and have no summary without one. A missing
// number for the chosen mode also gives nothing; the other threshold is not used instead.
std::optional<std::string> JournalSource::topicThresholdSummary() const {
    switch (sourceKind) {
    case JournalSourceKind::topicLatest:
        return latestSummary(latestWithinDays);
    case JournalSourceKind::topicClassic:
        return classicSummary(classicMinCitations);
    default:
        break;
    }
    if (!keywordSubscription) {
        return std::nullopt;
    }
    // Only the mode comes from the keyword subscription; the numbers are the source's own.
    return isClassic(keywordSubscription) ? classicSummary(classicMinCitations)
                                          : latestSummary(latestWithinDays);
}

std::optional<std::string> JournalSource::keywordSummary() const {
    if (!keywordSubscription) {
        return std::nullopt;
    }
    std::string expression;
    try {
        // Validation comes first so that the expression is compiled from what validated() returns,
        // not from the raw subscription.
        expression = keywordSubscription->validated().compiledOpenAlexSearchExpression();
    } catch (const AppError&) {
        // An invalid subscription is treated as having no expression, so a display text never
        // fails because of it. Only AppError is handled; other exceptions reach the caller.
        expression.clear();
    }
    if (isBlank(expression)) {
        return std::nullopt;
    }
    return expression;
}

void to_json(Json& json, const JournalSource& source) {
    json = Json::object();
    json["id"] = source.id;
    json["workflowID"] = source.workflowID;
    json["issn"] = source.issn;
    jsonSetOptional(json, "journalTitle", source.journalTitle);
    json["sourceKind"] = toJSON(source.sourceKind);
    jsonSetOptional(json, "sourceIndex", source.sourceIndex);
    jsonSetOptional(json, "selectedCategory", source.selectedCategory);
    json["identifierKind"] = toJSON(source.identifierKind);
    jsonSetOptional(json, "eissn", source.eissn);
    jsonSetOptional(json, "topicID", source.topicID);
    jsonSetOptional(json, "topicName", source.topicName);
    jsonSetOptional(json, "topicDomainID", source.topicDomainID);
    jsonSetOptional(json, "topicDomainName", source.topicDomainName);
    jsonSetOptional(json, "topicFieldID", source.topicFieldID);
    jsonSetOptional(json, "topicFieldName", source.topicFieldName);
    jsonSetOptional(json, "topicSubfieldID", source.topicSubfieldID);
    jsonSetOptional(json, "topicSubfieldName", source.topicSubfieldName);
    jsonSetOptional(json, "latestWithinDays", source.latestWithinDays);
    jsonSetOptional(json, "classicMinCitations", source.classicMinCitations);
    jsonSetOptional(json, "keywordSubscription", source.keywordSubscription);
    // Stores the raw choice, not the effective indices, so an empty list stays empty and keeps
    // meaning all four.
    json["allowedJournalIndices"] = toJSON(source.allowedJournalIndices);
    json["enabled"] = source.enabled;
    json["createdAt"] = jsonDate(source.createdAt);
    json["updatedAt"] = jsonDate(source.updatedAt);
}

// Fills the source in place and in order, so after a throw it mixes new and earlier values and
// should be discarded. The kind is not checked against the topic, threshold or keyword fields; the
// display methods cope with any combination.
void from_json(const Json& json, JournalSource& source) {
    source.id = jsonRequired<std::string>(json, "id");
    source.workflowID = jsonRequired<std::string>(json, "workflowID");
    source.issn = jsonRequired<std::string>(json, "issn");
    source.journalTitle = jsonOptional<std::string>(json, "journalTitle");
    source.sourceKind = jsonRequired<JournalSourceKind>(json, "sourceKind");
    source.sourceIndex = jsonOptional<JournalIndex>(json, "sourceIndex");
    source.selectedCategory = jsonOptional<std::string>(json, "selectedCategory");
    source.identifierKind = jsonRequired<JournalIdentifierKind>(json, "identifierKind");
    source.eissn = jsonOptional<std::string>(json, "eissn");
    source.topicID = jsonOptional<std::string>(json, "topicID");
    source.topicName = jsonOptional<std::string>(json, "topicName");
    source.topicDomainID = jsonOptional<std::string>(json, "topicDomainID");
    source.topicDomainName = jsonOptional<std::string>(json, "topicDomainName");
    source.topicFieldID = jsonOptional<std::string>(json, "topicFieldID");
    source.topicFieldName = jsonOptional<std::string>(json, "topicFieldName");
    source.topicSubfieldID = jsonOptional<std::string>(json, "topicSubfieldID");
    source.topicSubfieldName = jsonOptional<std::string>(json, "topicSubfieldName");
    source.latestWithinDays = jsonOptional<std::int64_t>(json, "latestWithinDays");
    source.classicMinCitations = jsonOptional<std::int64_t>(json, "classicMinCitations");
    // An absent subscription is accepted, but a present one is decoded by its own type.
    source.keywordSubscription = jsonOptional<KeywordSubscription>(json, "keywordSubscription");
    source.allowedJournalIndices = jsonRequired<std::vector<JournalIndex>>(json, "allowedJournalIndices");
    source.enabled = jsonRequired<bool>(json, "enabled");
    source.createdAt = jsonRequiredDate(json, "createdAt");
    source.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
