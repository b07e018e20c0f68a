#include "Platform/HttpRequestBody.h"

namespace vellicor {

namespace {

void appendPercentEncoded(std::string& out, const std::string& text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 0x0F]);
        }
    }
}

} // namespace

HttpMultipartPart multipartField(std::string name, std::string value) {
    HttpMultipartPart part;
    part.name = std::move(name);
    part.bytes = std::move(value);
    return part;
}

HttpMultipartPart multipartFile(std::string name, std::filesystem::path path, std::string contentType,
                                std::optional<std::string> fileName) {
    HttpMultipartPart part;
    part.name = std::move(name);
    part.filePath = std::move(path);
    part.fileName = std::move(fileName);
    part.contentType = std::move(contentType);
    return part;
}

HttpMultipartPart multipartFileBytes(std::string name, std::string bytes, std::string fileName,
                                     std::string contentType) {
    HttpMultipartPart part;
    part.name = std::move(name);
    part.bytes = std::move(bytes);
    part.fileName = std::move(fileName);
    part.contentType = std::move(contentType);
    return part;
}

HttpBytesBody httpJSONBody(std::string encodedJSON) {
    return {.bytes = std::move(encodedJSON), .contentType = "application/json"};
}

std::string formURLEncoded(const std::vector<HttpFormField>& fields) {
    std::string encoded;
    for (const auto& field : fields) {
        if (!encoded.empty()) {
            encoded.push_back('&');
        }
        appendPercentEncoded(encoded, field.name);
        encoded.push_back('=');
        appendPercentEncoded(encoded, field.value);
    }
    return encoded;
}

} // namespace vellicor
