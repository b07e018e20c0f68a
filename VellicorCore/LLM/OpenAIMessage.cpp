/*
 * Writes and reads chat messages, with two ways of writing: to_json() copies a message, while
 * messagesJSON() consumes a whole list by moving its strings into the array. The second spells out
 * the layout of a part itself, so a key added to the part's own to_json() has to be added there
 * too.
 */
#include "LLM/OpenAIMessage.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const OpenAIMessage& value) {
    json = Json{{"role", value.role}, {"content", toJSON(value.content)}};
}

void from_json(const Json& json, OpenAIMessage& value) {
    value.role = jsonRequired<std::string>(json, "role");
    value.content = jsonRequired<OpenAIMessageContent>(json, "content");
}

Json messagesJSON(std::vector<OpenAIMessage>&& messages) {
    Json array = Json::array();
    for (auto& message : messages) {
        Json content;
        if (auto* text = std::get_if<std::string>(&message.content.value)) {
            content = std::move(*text);
        } else {
            content = Json::array();
            for (auto& part : std::get<std::vector<OpenAIMessagePart>>(message.content.value)) {
                Json written{{"type", std::move(part.type)}};
                if (part.text) {
                    written["text"] = std::move(*part.text);
                }
                if (part.imageURL) {
                    written["image_url"] = Json{{"url", std::move(part.imageURL->url)}};
                }
                content.push_back(std::move(written));
            }
        }
        array.push_back(Json{{"role", std::move(message.role)}, {"content", std::move(content)}});
    }
    // The strings are moved-from by now, so the elements are dropped rather than left with
    // unspecified text.
    messages.clear();
    return array;
}

} // namespace vellicor
