/*
 * Chooses the temperature advice for a model by trying the provider's library entry, then a rule
 * on the model name, then a general recommendation. The first rule that applies returns.
 */
#include "Domain/LLMModelTuning.h"

#include "Platform/NumberText.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor::LLMModelTuning {

ModelTemperatureGuidance guidance(const LLMProvider& provider, std::string_view model) {
    if (const auto definition = provider.definition()) {
        // The library entry must match the id exactly as passed in: untrimmed, case-sensitive.
        const auto option = std::find_if(definition->models.begin(), definition->models.end(),
                                         [&](const ProviderModelOption& entry) { return entry.id == model; });
        // A library entry without a fixed temperature does not end the search; the name rule below
        // still gets its turn.
        if (option != definition->models.end() && option->parameters &&
            option->parameters->fixedTemperature) {
            const double fixed = *option->parameters->fixedTemperature;
            return {fixed, fixed, "此模型的温度固定为 " + formatReal(fixed) + "。"};
        }
    }
    if (lowercased(trimmed(model)).find("kimi-k2.5") != std::string::npos) {
        return {1.0, 1.0,
                "Kimi K2.5 仅支持 temperature = 1.0。应用会自动固定为 1.0，确保测试连接和正式运行成功。"};
    }
    // The empty second value marks 0.2 as advice only, whereas the fixed cases above repeat their
    // temperature there.
    return {0.2, std::nullopt,
            "推荐温度 0.2。当前工作流以摘要、翻译、相关性判断和 JSON "
            "结构化输出为主，较低温度更稳定，能减少跑偏和格式错误。"};
}

} // namespace vellicor::LLMModelTuning
