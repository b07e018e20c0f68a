#include "Reports/PrintToolOutput.h"

#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

ChildProcess::Options printToolOptions(const PrintToolSettings& tools,
                                       const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = tools.environment;
    options.timeout = tools.timeout;
    // Queue lists and job messages are short; a tool that floods its pipes
    // is still drained, but only this much is kept.
    options.maximumOutputBytes = 1024 * 1024;
    return options;
}

std::string printToolText(std::string_view bytes) {
    return isValidUTF8(bytes) ? std::string(bytes) : std::string();
}

std::string printToolMessages(const ChildProcess::Result& result) {
    std::string text;
    for (const auto* stream : {&result.standardOutput, &result.standardError}) {
        const std::string part = trimmed(printToolText(*stream));
        if (part.empty()) {
            continue;
        }
        text += (text.empty() ? "" : "\n") + part;
    }
    return text;
}

std::string cappedToolMessage(std::string_view text) {
    // Cheap first test: a text of at most that many bytes has no more characters.
    if (text.size() <= maximumToolMessageCharacters || graphemeCount(text) <= maximumToolMessageCharacters) {
        return std::string(text);
    }
    return graphemePrefix(text, maximumToolMessageCharacters) + "…";
}

std::string printToolTimeoutText(const PrintToolSettings& tools) {
    const auto seconds = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::seconds>(tools.timeout + std::chrono::milliseconds(999))
               .count());
    return std::to_string(seconds) + " 秒";
}

} // namespace vellicor
