/*
 * Builds the text an account is shown by and converts the account to and from JSON, where the
 * label is not stored.
 */
#include "ChatGPT/ChatGPTAccountSummary.h"

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

std::string ChatGPTAccountSummary::label() const {
    constexpr std::size_t shownIDLength = 6;
    // Counted in graphemes so the cut never splits a character: with ten, the first 10 - 6 = 4 are
    // skipped by their byte size. Shorter ids are kept whole, as the unsigned subtraction would
    // wrap.
    const std::size_t length = graphemeCount(id);
    const std::string shownID =
        length <= shownIDLength ? id : id.substr(graphemePrefix(id, length - shownIDLength).size());
    return email.value_or("ChatGPT 账户") + " · " + shownID;
}

void to_json(Json& json, const ChatGPTAccountSummary& account) {
    json = Json::object();
    json["id"] = account.id;
    json["subject"] = account.subject;
    jsonSetOptional(json, "email", account.email);
    json["hasCredentials"] = account.hasCredentials;
}

void from_json(const Json& json, ChatGPTAccountSummary& account) {
    account.id = jsonRequired<std::string>(json, "id");
    account.subject = jsonRequired<std::string>(json, "subject");
    account.email = jsonOptional<std::string>(json, "email");
    account.hasCredentials = jsonRequired<bool>(json, "hasCredentials");
}

} // namespace vellicor
