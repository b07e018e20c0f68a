#include "LLM/RequestBodyEncoding.h"

#include "Platform/Json.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Request bodies are a few levels deep; anything deeper is written as usual.
constexpr int deepestSetAsideLevel = 16;

// Written into the JSON text as it is: no escaping, and valid UTF-8. The
// loop is branch-free so the compiler checks many bytes at a time: these
// texts are megabytes.
bool isVerbatimJSONText(const std::string& text) {
    unsigned char escaped = 0;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        escaped |= static_cast<unsigned char>(static_cast<unsigned char>(byte - 0x20) > 0x5E) |
                   static_cast<unsigned char>(byte == '"') | static_cast<unsigned char>(byte == '\\');
    }
    return escaped == 0;
}

struct SetAsideText {
    std::string placeholder;
    std::string text;
    Json* value = nullptr; // where it was, to put it back
};

void setAsideLongTexts(Json& value, int level, std::vector<SetAsideText>& setAside) {
    if (level > deepestSetAsideLevel) {
        return;
    }
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        if (text.size() >= RequestBodyEncoding::longTextLength && isVerbatimJSONText(text)) {
            // The marker is plain text, so it is written unescaped; should
            // the body hold the same text elsewhere, the count below notices.
            std::string placeholder = "vellicor-set-aside-text-" + std::to_string(setAside.size());
            setAside.push_back({placeholder, std::move(text), &value});
            value = std::move(placeholder);
        }
        return;
    }
    if (value.is_structured()) {
        for (auto& element : value) {
            setAsideLongTexts(element, level + 1, setAside);
        }
    }
}

std::string requestBodyDump(const Json& body) {
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string RequestBodyEncoding::encode(Json&& body) {
    std::vector<SetAsideText> setAside;
    setAsideLongTexts(body, 0, setAside);
    std::string skeleton = requestBodyDump(body);
    if (setAside.empty()) {
        return skeleton;
    }

    // Where each marker landed, quoted; each must occur exactly once.
    std::vector<std::pair<std::size_t, std::size_t>> places; // position in skeleton, index in setAside
    bool unique = true;
    for (std::size_t index = 0; index < setAside.size() && unique; ++index) {
        const std::string quoted = '"' + setAside[index].placeholder + '"';
        const auto at = skeleton.find(quoted);
        unique = at != std::string::npos && skeleton.find(quoted, at + 1) == std::string::npos;
        places.emplace_back(at, index);
    }
    if (!unique) {
        for (auto& text : setAside) {
            *text.value = std::move(text.text);
        }
        return requestBodyDump(body);
    }
    std::sort(places.begin(), places.end());

    std::size_t size = skeleton.size();
    for (const auto& text : setAside) {
        size += text.text.size();
        size -= text.placeholder.size();
    }
    std::string result;
    result.reserve(size);
    std::size_t copied = 0;
    for (auto& [at, index] : places) {
        auto& text = setAside[index];
        result.append(skeleton, copied, at + 1 - copied);
        result.append(text.text);
        text.text = std::string(); // released as soon as it is written
        copied = at + 1 + text.placeholder.size();
    }
    result.append(skeleton, copied, std::string::npos);
    return result;
}

} // namespace vellicor
