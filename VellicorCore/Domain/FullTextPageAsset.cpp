/*
 * Converts one sampled PDF page to JSON and back; the FullTextAnalysisInput conversions rely on
 * this pair for their page list.
 */
#include "Domain/FullTextPageAsset.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FullTextPageAsset& asset) {
    json = Json::object();
    json["pageNumber"] = asset.pageNumber;
    json["extractedText"] = asset.extractedText;
    json["dataURL"] = asset.dataURL;
}

void from_json(const Json& json, FullTextPageAsset& asset) {
    // Filled separately so that a throw leaves the caller's page untouched.
    FullTextPageAsset result;
    result.pageNumber = jsonRequired<std::int64_t>(json, "pageNumber");
    result.extractedText = jsonRequired<std::string>(json, "extractedText");
    result.dataURL = jsonRequired<std::string>(json, "dataURL");
    asset = std::move(result);
}

} // namespace vellicor
