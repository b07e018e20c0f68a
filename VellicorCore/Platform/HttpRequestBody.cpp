/*
 * Builds the body values that a request carries, and the text of a form body. The multipart
 * helpers differ in which optional members they set, and those members decide whether a part is
 * sent as a text field, a streamed file or an in-memory upload.
 */
#include "Platform/HttpRequestBody.h"

#include "Platform/URLComponents.h"

namespace vellicor {

HttpMultipartPart multipartField(std::string name, std::string value) {
    HttpMultipartPart part;
    part.name = std::move(name);
    part.bytes = std::move(value);
    return part;
}

HttpMultipartPart multipartFile(std::string name, std::filesystem::path path, std::string contentType,
                                std::optional<std::string> fileName) {
    // Leaves bytes empty, since filePath selects the file as the source. A fileName of nullopt is
    // kept, so the file's own name applies.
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
        // Even a field with empty name and value adds "=", so the text is empty only before the
        // first field. For example, ("a b", "1&2") and ("", "") give "a%20b=1%262&=".
        if (!encoded.empty()) {
            encoded.push_back('&');
        }
        encoded += percentEncoded(field.name, "");
        encoded.push_back('=');
        encoded += percentEncoded(field.value, "");
    }
    return encoded;
}

} // namespace vellicor
