#include "State/DiagnosticTextRedaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

std::string percentEncodedTimes(std::string_view text, int times) {
    std::string encoded = percentEncodedPunctuation(text);
    for (int layer = 1; layer < times; ++layer) {
        encoded = replacedAll(encoded, "%", "%25");
    }
    return encoded;
}

std::string jsonEscapedTimes(std::string_view text, int times) {
    std::string escaped(text);
    for (int layer = 0; layer < times; ++layer) {
        escaped = jsonEscaped(escaped);
    }
    return escaped;
}

// Whole copies of `unit` up to at least `bytes` bytes, doubled rather than
// appended copy by copy, which takes seconds unoptimised at these sizes.
std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string text(unit);
    text.reserve(2 * bytes + unit.size());
    while (text.size() < bytes) {
        const std::size_t units = (bytes - text.size() + unit.size() - 1) / unit.size();
        text.append(text, 0, std::min(text.size(), units * unit.size()));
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
    const std::array<Encoding, 9> encodings{{
        {"plain", [](std::string_view text) { return std::string(text); }},
        {"percent", [](std::string_view text) { return percentEncodedPunctuation(text); }},
        {"percent twice",
         [](std::string_view text) { return replacedAll(percentEncodedPunctuation(text), "%", "%25"); }},
        {"json string", [](std::string_view text) { return jsonEscaped(text); }},
        {"json twice", [](std::string_view text) { return jsonEscaped(jsonEscaped(text)); }},
        {"html", [](std::string_view text) { return replacedAll(std::string(text), "\"", "&quot;"); }},
        // Deeper than any message nests: read through up to the bound, and
        // below it removed as still encoded.
        {"percent five times", [](std::string_view text) { return percentEncodedTimes(text, 5); }},
        {"json five times", [](std::string_view text) { return jsonEscapedTimes(text, 5); }},
        {"percent twelve times", [](std::string_view text) { return percentEncodedTimes(text, 12); }},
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
    const std::array<std::string_view, 26> texts{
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
        // A secret's name inside a longer word.
        "请求参数 max_tokens=4096 超出上限",
        "keywords: 深度学习, 图神经网络",
        "tokenizer: cl100k_base",
        "UNIQUE constraint failed: primary_key: 42",
        // "Basic" in prose.
        "Basic usage of the API",
        "Basic 设置已保存",
        // Look-alike and invisible characters in ordinary text.
        "比例 3∶2，会议 10꞉30 开始，primary‐key=7",
        "词\u200b之间\u2060有\u00ad不可见字符\ufe0f",
        // An '@' after the host, or spelled as data, is no user part, nor
        // is the text of a sentence around a URL.
        "见 https://example.org/a@b 或写信至 a@example.org",
        "https://a%40b.example.org/x",
        "请访问https://example.org，或联系admin@example.org",
        // Truncated escapes and encoded lone surrogates.
        "进度 %E4%B8 与 \\u00 与 &#x3 与 \\ud800 与 &#xD800; 与 %ED%A0%80 与 %",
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
        // The user part of a URL goes whole: a key often stands as the user
        // name, with an empty or dummy password.
        Row{"https://user:SECRET@host/path", "https://[已隐去]@host/path"},
        Row{"克隆 https://x-access-token:Qz7Wv3@github.com/a.git 失败",
            "克隆 https://[已隐去]@github.com/a.git 失败"},
        Row{"https://Qz7Wv3:@api.example.com/v1", "https://[已隐去]@api.example.com/v1"},
        Row{"https://user:p%40ss;w,d@host", "https://[已隐去]@host"},
        Row{"ftp://Qz7Wv3@example.org", "ftp://[已隐去]@example.org"},
        Row{"//user:Qz7Wv3@host/x", "//[已隐去]@host/x"},
        // A '/', '?' or '@' spelled otherwise than the URL's own is the
        // password's.
        Row{"https://user:pa%2Fss%3F%40Qz7@host/x", "https://[已隐去]@host/x"},
        Row{R"(https:\/\/user:pa%2Fss@host\/x)", R"(https:\/\/[已隐去]@host\/x)"},
        Row{"https%3A%2F%2Fuser%3Apa%252Fss%40host%2Fx", "https%3A%2F%2F[已隐去]%40host%2Fx"},
        Row{"https:∕∕user:Qz7Wv3＠host", "https:∕∕[已隐去]＠host"},
        // A scheme with a mark, and a shared access signature.
        Row{"Bearer: abc", "Bearer: [已隐去]"},
        Row{"https://x.example.net/c?sv=2020&sig=Qz7Wv3%3D", "https://x.example.net/c?sv=2020&sig=[已隐去]"},
        // ":=" and marks apart from the name.
        Row{"token := abc", "token := [已隐去]"},
        Row{"password:=abc", "password:=[已隐去]"},
        Row{R"({"token" := "abc"})", R"({"token" := "[已隐去]"})"},
        Row{"token : = abc", "token : = [已隐去]"},
        // Five layers of percent-encoding are read through; below the bound
        // of layers the still encoded word goes, and the word after it.
        Row{"token%252525253Dabc", "token%252525253D[已隐去]"},
        Row{"token%25252525252525252525253Dabc 已拒绝", "[已隐去] [已隐去]"},
        Row{"token %25252525252525252525253D abc 已拒绝", "token [已隐去] [已隐去] 已拒绝"},
        // After "Basic" alone, only what is shaped like Base64 of
        // "user:password" is a credential.
        Row{"Basic dXNlcjpwYXNz", "Basic [已隐去]"},
        Row{"basic YTpi 失败", "basic [已隐去] 失败"},
        Row{"Basic Qz7Wv3Xk9+/A== 无效", "Basic [已隐去] 无效"},
        Row{"Basic auth 已关闭", "Basic auth 已关闭"},
        Row{"Basic HTTP authentication", "Basic HTTP authentication"},
        Row{"Basic v2", "Basic v2"},
        // Truncated escapes and lone surrogates before a secret.
        Row{"token=%E4%B8", "token=[已隐去]"},
        Row{"\\ud800token=abc", "\\ud800token=[已隐去]"},
        Row{"&#xD800;token=abc", "&#xD800;token=[已隐去]"},
        Row{"%ED%A0%80 token=abc\\u00", "%ED%A0%80 token=[已隐去]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 80));
        EXPECT_EQ(diagnosticTextWithoutSecrets(row.text), row.expected);
    }
}

std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xc0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xe0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        text.push_back(static_cast<char>(0xf0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return text;
}

// A secret's name is a whole part of a name (snake_case, kebab-case,
// camelCase, or run together after a credential's qualifier); the same
// letters inside a longer word, and "key" after a data key's kind, are
// ordinary text.
TEST(DiagnosticTextRedactionTest, SecretNamesAreWholePartsOfAName) {
    struct Row {
        std::string_view name;
        bool namesSecret;
    };
    const std::array rows{
        Row{"token", true},
        Row{"TOKEN", true},
        Row{"api_key", true},
        Row{"API_KEY", true},
        Row{"apiKey", true},
        Row{"x-api-key", true},
        Row{"X-ELS-APIKey", true},
        Row{"apikey", true},
        Row{"APIKEY", true},
        Row{"access_token", true},
        Row{"accessToken", true},
        Row{"accesstoken", true},
        Row{"notion_token", true},
        Row{"OAuthToken", true},
        Row{"token2", true},
        Row{"client_secret", true},
        Row{"clientsecret", true},
        Row{"AWS_SECRET_ACCESS_KEY", true},
        Row{"SessionKey", true},
        Row{"Session-Key", true},
        Row{"private_key", true},
        Row{"key", true},
        Row{"Password", true},
        Row{"dbPassword", true},
        Row{"password_confirmation", true},
        Row{"passwd", true},
        Row{"Authorization", true},
        Row{"Proxy-Authorization", true},
        Row{"Set-Cookie", true},
        Row{"credentials", true},
        Row{"X-Amz-Signature", true},
        Row{"max_tokens", false},
        Row{"prompt_tokens", false},
        Row{"maxTokens", false},
        Row{"keywords", false},
        Row{"keyword", false},
        Row{"tokenizer", false},
        Row{"primary_key", false},
        Row{"PrimaryKey", false},
        Row{"foreign_key", false},
        Row{"sortKey", false},
        Row{"partition-key", false},
        Row{"public_key", false},
        Row{"primarykey", false},
        Row{"monkey", false},
        Row{"passwordless", false},
        Row{"secretary", false},
    };
    const std::array<std::string_view, 4> marks{"=", ": ", "\":\"", " := "};
    for (const auto& row : rows) {
        for (const auto mark : marks) {
            const std::string text = "参数 " + std::string(row.name) + std::string(mark) + "Qz7Wv3\" 有误";
            SCOPED_TRACE(text);
            const std::string redacted = diagnosticTextWithoutSecrets(text);
            if (row.namesSecret) {
                EXPECT_EQ(redacted, "参数 " + std::string(row.name) + std::string(mark) + "[已隐去]\" 有误");
            } else {
                EXPECT_EQ(redacted, text);
            }
        }
    }
}

// Characters that are not drawn, wherever they stand in a credential, hide
// nothing, and in ordinary text stay where they are.
TEST(DiagnosticTextRedactionTest, InvisibleCharactersOfEveryKindHideNothing) {
    const std::array<char32_t, 30> invisibles{
        0x00ad, 0x034f, 0x061c, 0x115f, 0x180e, 0x200b, 0x200c, 0x200d,  0x200e,  0x200f,
        0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2060, 0x2061, 0x2062,  0x2063,  0x2064,
        0x2066, 0x2067, 0x2068, 0x2069, 0x3164, 0xfe0f, 0xfeff, 0xe0020, 0xe0041, 0xe007f};
    for (const char32_t c : invisibles) {
        const std::string invisible = utf8(c);
        const std::array<std::string, 5> texts{
            "to" + invisible + "ken" + invisible + "=" + invisible + "Qz7Wv3 失败",
            "token" + invisible + ":" + invisible + " Qz7Wv3 失败",
            "Bearer" + invisible + " " + invisible + "Qz7Wv3 失败",
            "密" + invisible + "钥" + invisible + "：Qz7Wv3 失败",
            "api" + invisible + "_key" + invisible + "%3D" + invisible + "Qz7Wv3 失败",
        };
        for (const auto& text : texts) {
            SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c) << " " << text);
            const std::string redacted = diagnosticTextWithoutSecrets(text);
            EXPECT_EQ(redacted.find(secretCore), std::string::npos) << redacted;
            EXPECT_TRUE(redacted.ends_with(" 失败")) << redacted;
        }
        const std::string ordinary = "词" + invisible + "之间，比例 3" + invisible + ":2";
        SCOPED_TRACE(ordinary);
        EXPECT_EQ(diagnosticTextWithoutSecrets(ordinary), ordinary);
    }
}

// Punctuation of any script that looks like the ASCII the rules read is read
// as it; the look-alike itself is kept.
TEST(DiagnosticTextRedactionTest, LookAlikePunctuationReadsAsWhatItResembles) {
    struct Row {
        std::string text;
        std::string expected;
    };
    std::vector<Row> rows;
    const std::array<char32_t, 16> colons{0x02d0, 0x02f8, 0x0589, 0x05c3, 0x0703, 0x0903, 0x16ec, 0x205a,
                                          0x2236, 0xa4fd, 0xa789, 0xfe13, 0xfe30, 0xfe55, 0xff1a, 0x1803};
    for (const char32_t c : colons) {
        rows.push_back({"token" + utf8(c) + "Qz7Wv3 失败", "token" + utf8(c) + "[已隐去] 失败"});
        rows.push_back({"比例 3" + utf8(c) + "2", "比例 3" + utf8(c) + "2"});
    }
    const std::array<char32_t, 8> equalSigns{0x1400, 0x207c, 0x208c, 0x2e40, 0x30a0, 0xa4ff, 0xfe66, 0xff1d};
    for (const char32_t c : equalSigns) {
        rows.push_back({"api_key" + utf8(c) + "Qz7Wv3 失败", "api_key" + utf8(c) + "[已隐去] 失败"});
    }
    const std::array<char32_t, 6> quotes{0x201c, 0x2033, 0x02ba, 0x05f4, 0x3003, 0xff02};
    for (const char32_t c : quotes) {
        const std::string quote = utf8(c);
        rows.push_back({quote + "token" + quote + ":" + quote + "Qz7Wv3" + quote + " 失败",
                        quote + "token" + quote + ":" + quote + "[已隐去]" + quote + " 失败"});
    }
    // A look-alike '%' or '\\' starts an escape, a look-alike '/' or '@' a
    // URL's parts, a look-alike '-' or '_' a name's parts.
    rows.push_back({"token﹪3DQz7Wv3 失败", "token﹪3D[已隐去] 失败"});
    rows.push_back({"token％3DQz7Wv3 失败", "token％3D[已隐去] 失败"});
    rows.push_back({"token＼u003dQz7Wv3 失败", "token＼u003d[已隐去] 失败"});
    rows.push_back({"https:∕∕user:Qz7Wv3＠host", "https:∕∕[已隐去]＠host"});
    rows.push_back({"primary‐key=7, sort‑key=8, primary−key=9", "primary‐key=7, sort‑key=8, primary−key=9"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(diagnosticTextWithoutSecrets(row.text), row.expected);
    }
}

struct HostileText {
    std::string_view name;
    std::string text;
    // Nothing: the text comes back unchanged.
    std::optional<std::string> expected;
};

void expectRedacted(const HostileText& row) {
    SCOPED_TRACE(row.name);
    const std::string redacted = diagnosticTextWithoutSecrets(row.text);
    const std::string& expected = row.expected ? *row.expected : row.text;
    EXPECT_TRUE(redacted == expected) << redacted.size() << " bytes: " << redacted.substr(0, 80);
}

// Many starts of an entity, an escape or a URL whose end never comes, eight
// megabytes each. Every rule reads the text a bounded number of times, so
// each takes a second or two even unoptimised. A search from every start to
// the end of the text runs at memory speed, yet needs minutes at this size:
// the search for an entity's ';' that once did so took 5 s for 1 MB of '&'
// optimised, four times as long for each doubling, so about six minutes
// here, and the test's time limit ends it. Nothing here measures time: the
// outcome does not depend on the machine's speed.
constexpr std::size_t hugeSize = 8u << 20;

TEST(DiagnosticTextRedactionTest, HugeTextsOfUnendedEntitiesAreReadInLinearTime) {
    const std::array rows{
        HostileText{"ampersands", repeated("&", hugeSize), std::nullopt},
        HostileText{"entity starts", repeated("&#", hugeSize), std::nullopt},
    };
    for (const auto& row : rows) {
        expectRedacted(row);
    }
}

TEST(DiagnosticTextRedactionTest, HugeTextsOfUnendedEscapesAndURLsAreReadInLinearTime) {
    const std::array rows{
        HostileText{"percent signs", repeated("%", hugeSize), std::nullopt},
        HostileText{"truncated unicode escapes", repeated("\\u", hugeSize), std::nullopt},
        HostileText{"URL starts", repeated("://", hugeSize), std::nullopt},
    };
    for (const auto& row : rows) {
        expectRedacted(row);
    }
}

// Hostile texts of every other shape, a megabyte each: nesting as deep as
// the text is long, one word or one name of the whole text, a rule's start
// repeated throughout, characters of every kind. A scan of the rest of the
// text from every position would take minutes here too, done byte by byte.
TEST(DiagnosticTextRedactionTest, HugeHostileTextsOfEveryShapeAreReadInLinearTime) {
    constexpr std::size_t size = 1u << 20;
    std::string distinctCharacters;
    for (char32_t c = 0x4e00; distinctCharacters.size() < size; ++c) {
        distinctCharacters += utf8(c);
    }
    const std::array rows{
        HostileText{"backslashes", repeated("\\", size), "[已隐去]"},
        HostileText{"one percent escape nested throughout", "token%" + repeated("25", size) + "3Dabc",
                    "[已隐去]"},
        HostileText{"entities nested throughout", repeated("&amp;", size), std::nullopt},
        HostileText{"truncated percent escapes", repeated("%E4", size), std::nullopt},
        HostileText{"one long word", repeated("a", size), std::nullopt},
        HostileText{"one long name", repeated("apiKey", size) + "=abc",
                    repeated("apiKey", size) + "=[已隐去]"},
        HostileText{"marks", repeated("a=", size), std::nullopt},
        HostileText{"one long user part", "https://" + repeated("a:", size) + "@host",
                    "https://[已隐去]@host"},
        HostileText{"schemes", repeated("Bearer ", size), std::nullopt},
        HostileText{"names", repeated("token ", size), std::nullopt},
        HostileText{"invisible characters", repeated("\u200b", size), std::nullopt},
        HostileText{"full-width letters", repeated("ｔ", size), std::nullopt},
        HostileText{"bytes that are no UTF-8", repeated("\xff", size), std::nullopt},
        HostileText{"distinct characters", distinctCharacters, std::nullopt},
    };
    for (const auto& row : rows) {
        expectRedacted(row);
    }
}

} // namespace
} // namespace vellicor
