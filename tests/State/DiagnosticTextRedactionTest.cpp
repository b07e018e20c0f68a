#include "State/DiagnosticTextRedaction.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vellicor {
namespace {

std::string percentEncodedPunctuation(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        if (plain) {
            encoded.push_back(c);
        } else {
            static constexpr std::string_view hex = "0123456789ABCDEF";
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0f]);
        }
    }
    return encoded;
}

std::string jsonEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every secret below holds this core, so a leak in any spelling shows.
constexpr std::string_view secretCore = "Qz7Wv3";

struct SecretShape {
    std::string_view value;
};

struct Encoding {
    std::string_view name;
    std::function<std::string(std::string_view)> apply;
};

// Key names × separators × quoting × encodings × secret shapes, each inside
// ordinary Chinese text: the secret never survives.
TEST(DiagnosticTextRedactionTest, SecretsSpelledAnyWayNeverSurvive) {
    const std::array<std::string_view, 14> names{
        "token",       "access_token", "apiKey",   "API_KEY", "x-api-key",  "Password", "client_secret",
        "Session-Key", "密钥",         "API 令牌", "密码",    "ｔｏｋｅｎ", "TOKEN",    "notion_token"};
    const std::array<std::string_view, 14> separators{":",       "=",       ": ",   " = ",     "：",
                                                      "＝",      ":\u00a0", " ： ", "\u3000:", ":\u2003",
                                                      "=\u200b", " =\t",    "﹕",   "∶"};
    const std::array<std::pair<std::string_view, std::string_view>, 6> quotes{
        {{"", ""}, {"\"", "\""}, {"'", "'"}, {"“", "”"}, {"「", "」"}, {"＂", "＂"}}};
    const std::array<SecretShape, 5> secrets{{{"Qz7Wv3"},
                                              {"sk-proj-Qz7Wv3Xk9Pm2"},
                                              {"Qz7Wv3+k9/Pm2=="},
                                              {"a.Qz7Wv3_x-9"},
                                              {"Qz7Wv3Qz7Wv3Qz7Wv3Qz7Wv3Qz7Wv3Qz7"}}};
    const std::array<Encoding, 6> encodings{{
        {"plain", [](std::string_view text) { return std::string(text); }},
        {"percent", [](std::string_view text) { return percentEncodedPunctuation(text); }},
        {"percent twice",
         [](std::string_view text) { return replacedAll(percentEncodedPunctuation(text), "%", "%25"); }},
        {"json string", [](std::string_view text) { return jsonEscaped(text); }},
        {"json twice", [](std::string_view text) { return jsonEscaped(jsonEscaped(text)); }},
        {"html", [](std::string_view text) { return replacedAll(std::string(text), "\"", "&quot;"); }},
    }};

    std::size_t leaks = 0;
    for (const auto& encoding : encodings) {
        for (const auto name : names) {
            for (const auto separator : separators) {
                for (const auto& [open, close] : quotes) {
                    for (const auto& secret : secrets) {
                        const std::string phrase = std::string(open) + std::string(name) +
                                                   std::string(close) + std::string(separator) +
                                                   std::string(open) + std::string(secret.value) +
                                                   std::string(close);
                        const std::string text = "请求失败（" + encoding.apply(phrase) + "），请重试。";
                        const std::string redacted = diagnosticTextWithoutSecrets(text);
                        if (redacted.find(secretCore) != std::string::npos) {
                            ++leaks;
                            ADD_FAILURE() << encoding.name << ": " << text << " -> " << redacted;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(leaks, 0u);
}

// The word after an authorization scheme is a secret, whatever space,
// case or encoding stands between them.
TEST(DiagnosticTextRedactionTest, BearerCredentialsBehindAnySpaceNeverSurvive) {
    const std::array<std::string_view, 5> schemes{"Bearer", "bearer", "BEARER", "Basic", "Ｂｅａｒｅｒ"};
    const std::array<std::string_view, 9> spaces{" ",  "\u00a0", "\u3000",  "\u2002", "\u202f",
                                                 "\t", "%20",    "\\u00a0", "&nbsp;"};
    const std::array<std::string_view, 3> prefixes{"Authorization: ", "authorization=", "请求头 "};
    for (const auto prefix : prefixes) {
        for (const auto scheme : schemes) {
            for (const auto space : spaces) {
                const std::string text =
                    std::string(prefix) + std::string(scheme) + std::string(space) + "Qz7Wv3Xk9 已拒绝";
                SCOPED_TRACE(text);
                const std::string redacted = diagnosticTextWithoutSecrets(text);
                EXPECT_EQ(redacted.find(secretCore), std::string::npos) << redacted;
                EXPECT_TRUE(redacted.ends_with(" 已拒绝")) << redacted;
            }
        }
    }
}

TEST(DiagnosticTextRedactionTest, OrdinaryTextStaysByteForByte) {
    const std::array<std::string_view, 14> texts{
        "设置已保存。",
        "请求失败：网络不可用（HTTP 503）。",
        "作者：张三；期刊：Nature；年份＝2024",
        "进度 50%完成，剩余 3 篇",
        "比例 3:2 ＝ 1.5",
        "https://example.org/search?q=%E4%B8%AD%E6%96%87&page=2",
        R"(回复 {\"title\":\"深度学习\",\"year\":2024})",
        "路径 C:\\new\\report.pdf 已写入",
        "标题含“引号”与「括号」",
        "Token 数量：1200",
        "词\u00a0之间\u3000有空格\u200b",
        "&amp; &quot;引用&quot; &#58;",
        "\xff\xfe 半个字 \xe4\xb8",
        "",
    };
    for (const auto text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(diagnosticTextWithoutSecrets(text), text);
    }
}

TEST(DiagnosticTextRedactionTest, CredentialsAreRemovedAndOrdinaryTextStays) {
    struct Row {
        std::string text;
        std::string expected;
    };
    const std::array rows{
        Row{"设置已保存。", "设置已保存。"},
        Row{"Authorization: Bearer abc", "Authorization: Bearer [已隐去]"},
        Row{"authorization=Basic dXNlcjpwYXNz", "authorization=Basic [已隐去]"},
        Row{R"({"token": "t-1", "name": "x"})", R"({"token": "[已隐去]", "name": "x"})"},
        Row{R"({"api_key":"k"})", R"({"api_key":"[已隐去]"})"},
        Row{"https://h/p?access_token=abc&page=2", "https://h/p?access_token=[已隐去]&page=2"},
        Row{"密钥 sk-proj-ABCDEFGH1234 无效", "密钥 [已隐去] 无效"},
        Row{"ntn_1234567890abcdef 已过期", "[已隐去] 已过期"},
        Row{"令牌 eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", "令牌 [已隐去]"},
        Row{"id 0123456789abcdefABCDEF0123456789 失败", "id [已隐去] 失败"},
        Row{"工作流 123e4567-e89b-42d3-a456-426614174000 已删除",
            "工作流 123e4567-e89b-42d3-a456-426614174000 已删除"},
        Row{"10.1038/s41586-020-2649-2 下载失败", "10.1038/s41586-020-2649-2 下载失败"},
        Row{"password:", "password:"},
        Row{"Bearer", "Bearer"},
        Row{"\xff\xfe token=\xc3", "\xff\xfe token=[已隐去]"},
        Row{std::string(100000, 'a') + "1", "[已隐去]"},
        Row{"", ""},
        // Kept punctuation is the original's, whatever spelling it had.
        Row{"密钥：abc。", "密钥：[已隐去]。"},
        Row{"token%3Dabc%26page%3D2", "token%3D[已隐去]%26page%3D2"},
        Row{R"({\"access_token\":\"abc\"})", R"({\"access_token\":\"[已隐去]\"})"},
        Row{"Bearer\u00a0abc", "Bearer\u00a0[已隐去]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 80));
        EXPECT_EQ(diagnosticTextWithoutSecrets(row.text), row.expected);
    }
}

} // namespace
} // namespace vellicor
