/*
 * Holds the decisions behind the profile sheet as static functions over two values: the sheet's
 * state, which the mutating functions change in place, and a context of application fields, which
 * they only read. `open` makes the state, user choices and `stateChanged` move it on, and the
 * other functions derive lists, field modes and texts from it. Changes that put an earlier test in
 * doubt also reset its outcome. The caller must redraw after a change, since nothing here signals
 * one.
 */
#include "Views/Models/ModelProfileEditorPresenter.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelLibraryProvider.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "Shell/ViewText.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "Views/Models/ModelSettingsPresenter.h"

#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vellicor {

namespace {

constexpr const char* modelEditorCloudAutoModel = "mosswick-cloud-auto";
constexpr const char* modelEditorPreferredAPIProvider = "deepseek";
constexpr int modelEditorTemperatureDecimals = 2;

std::vector<ProviderModelOption> modelEditorLibraryModels(const LLMProvider& provider) {
    const auto definition = provider.definition();
    return definition ? definition->models : std::vector<ProviderModelOption>{};
}

bool modelEditorHasModel(const std::vector<ProviderModelOption>& options, const std::string& id) {
    return std::any_of(options.begin(), options.end(),
                       [&id](const ProviderModelOption& option) { return option.id == id; });
}

// Looks up both the provider and the model of the draft, so callers set those two first and take
// the temperature afterwards.
double modelEditorRecommended(const LLMProfile& draft) {
    return LLMModelTuning::guidance(draft.provider, draft.model).recommendedValue;
}

} // namespace

// Copies the credential and library fields as they stand, so a later context can be compared with
// this one. The address lookup is no copy: the lambda refers to `editor` and asks it at each call.
ModelEditorContext ModelEditorContext::of(const ModelEditorConcern& editor,
                                          const ModelLibraryConcern& library) {
    return {editor.state().configuredCredentialKinds, editor.state().modelCredentialRevisions,
            [&editor](const LLMProvider& provider) { return editor.defaultBaseURL(provider); },
            library.state()};
}

// Compares field by field because the context holds a function, which has no equality. The
// revisions are needed beside the kinds: replacing a stored key leaves the set of kinds equal and
// only raises the count, say from 3 to 4. A further field the sheet reads must be added here, or
// its change will not redraw the sheet.
bool ModelEditorContext::changed(const ModelEditorContext& before, const ModelEditorContext& after) {
    const auto& was = before.library;
    const auto& now = after.library;
    return before.configuredCredentialKinds != after.configuredCredentialKinds ||
           before.credentialRevisions != after.credentialRevisions ||
           was.subscriptionModels != now.subscriptionModels || was.chatGPTAccounts != now.chatGPTAccounts ||
           was.activeChatGPTAccountID != now.activeChatGPTAccountID ||
           was.isSigningInToChatGPT != now.isSigningInToChatGPT ||
           was.isLoadingSubscriptionModels != now.isLoadingSubscriptionModels ||
           was.chatGPTMessage != now.chatGPTMessage || was.chatGPTError != now.chatGPTError;
}

// Three providers are a source of their own; every other one, an unfamiliar id included, counts as
// a personal API.
ModelSource ModelProfileEditorPresenter::sourceFor(const LLMProvider& provider) {
    if (provider == LLMProvider::mosswickCloud()) {
        return ModelSource::cloud;
    }
    if (provider == LLMProvider::chatGPTSubscription()) {
        return ModelSource::subscription;
    }
    if (provider == LLMProvider::ollama()) {
        return ModelSource::local;
    }
    return ModelSource::api;
}

QString ModelProfileEditorPresenter::sourceTitle(ModelSource source) {
    switch (source) {
    case ModelSource::cloud:
        return QStringLiteral("Mosswick 云端");
    case ModelSource::subscription:
        return QStringLiteral("ChatGPT 订阅");
    case ModelSource::api:
        return QStringLiteral("个人 API");
    case ModelSource::local:
        break;
    }
    return QStringLiteral("本地 Ollama");
}

QString ModelProfileEditorPresenter::sourceIcon(ModelSource source) {
    switch (source) {
    case ModelSource::cloud:
        return QStringLiteral("cloud");
    case ModelSource::subscription:
        return QStringLiteral("person.crop.circle");
    case ModelSource::api:
        return QStringLiteral("key");
    case ModelSource::local:
        break;
    }
    return QStringLiteral("laptopcomputer");
}

QString ModelProfileEditorPresenter::sourceDescription(ModelSource source) {
    switch (source) {
    case ModelSource::cloud:
        return QStringLiteral("免配置，使用平台额度");
    case ModelSource::subscription:
        return QStringLiteral("登录并授权订阅账户");
    case ModelSource::api:
        return QStringLiteral("使用自己的供应商密钥");
    case ModelSource::local:
        break;
    }
    return QStringLiteral("通过本机运行模型");
}

// Matches the exact text of `sourceTitle`, so the way back to a source works only while the four
// titles differ.
std::optional<ModelSource> ModelProfileEditorPresenter::sourceFromTitle(const QString& title) {
    for (const auto source : sources) {
        if (sourceTitle(source) == title) {
            return source;
        }
    }
    return std::nullopt;
}

std::vector<LLMProvider> ModelProfileEditorPresenter::providers(const LLMProfile& draft) {
    std::vector<LLMProvider> result;
    for (const auto& provider : LLMProvider::allCases()) {
        if (provider != LLMProvider::mosswickCloud() && provider != LLMProvider::chatGPTSubscription() &&
            provider != LLMProvider::ollama()) {
            result.push_back(provider);
        }
    }
    // A draft can name a provider that is not among the known ones. Adding it at the end lets the
    // picker find the saved profile's entry; drafts of the other sources add nothing.
    if (sourceFor(draft.provider) == ModelSource::api &&
        std::find(result.begin(), result.end(), draft.provider) == result.end()) {
        result.push_back(draft.provider);
    }
    return result;
}

LLMProvider ModelProfileEditorPresenter::providerFor(ModelSource source,
                                                     const std::vector<LLMProvider>& offered) {
    switch (source) {
    case ModelSource::cloud:
        return LLMProvider::mosswickCloud();
    case ModelSource::subscription:
        return LLMProvider::chatGPTSubscription();
    case ModelSource::local:
        return LLMProvider::ollama();
    case ModelSource::api:
        break;
    }
    const LLMProvider preferred{modelEditorPreferredAPIProvider};
    // The preferred provider wins when offered, and also when the list is empty, where `front()`
    // would be undefined. Otherwise the first entry is taken: {a, b} without the preferred id
    // gives a.
    if (offered.empty() || std::find(offered.begin(), offered.end(), preferred) != offered.end()) {
        return preferred;
    }
    return offered.front();
}

std::vector<ProviderModelOption> ModelProfileEditorPresenter::models(const LLMProfile& draft,
                                                                     const ModelEditorContext& context) {
    std::vector<ProviderModelOption> result;
    if (sourceFor(draft.provider) == ModelSource::subscription) {
        result = context.library.subscriptionModels;
    } else if (draft.provider == LLMProvider::mosswickCloud()) {
        result = {ProviderModelOption{modelEditorCloudAutoModel, "自动选择", std::nullopt, std::nullopt}};
    } else {
        result = modelEditorLibraryModels(draft.provider);
    }
    // A saved id missing from the list is appended with a suffix, so the picker can show the model
    // the profile really uses. With list {m1} and saved m2 it gets both; an empty id adds nothing,
    // so the result may be empty.
    if (!draft.model.empty() && !modelEditorHasModel(result, draft.model)) {
        result.push_back({draft.model, draft.model + "（已保存）", std::nullopt, std::nullopt});
    }
    return result;
}

// Leaves out the saved id that `models` appends. The custom switch checks the draft's model
// against this list, and with the appended entry that check would succeed for any typed id.
std::vector<ProviderModelOption>
ModelProfileEditorPresenter::providerModelList(const LLMProvider& provider,
                                               const ModelEditorContext& context) {
    if (provider == LLMProvider::chatGPTSubscription()) {
        return context.library.subscriptionModels;
    }
    if (provider == LLMProvider::mosswickCloud()) {
        return {ProviderModelOption{modelEditorCloudAutoModel, "自动选择", std::nullopt, std::nullopt}};
    }
    return modelEditorLibraryModels(provider);
}

bool ModelProfileEditorPresenter::initialCustom(const LLMProfile& draft, const ModelEditorContext& context) {
    if (draft.provider == LLMProvider::mosswickCloud() ||
        draft.provider == LLMProvider::chatGPTSubscription()) {
        return false;
    }
    if (!modelEditorHasModel(modelEditorLibraryModels(draft.provider), draft.model)) {
        return true;
    }
    // With a listed model the address decides: none, or one that differs from the provider's
    // default, is custom. The comparison is by exact text, so a trailing slash alone counts as a
    // difference.
    return !draft.baseURL || *draft.baseURL != context.defaultBaseURL(draft.provider);
}

ModelEditorSheetState ModelProfileEditorPresenter::open(const LLMProfile& profile, bool isNew,
                                                        const ModelEditorContext& context,
                                                        const std::optional<Date>& testedAt,
                                                        const std::optional<std::string>& testError) {
    ModelEditorSheetState state;
    state.draft = profile;
    state.isNew = isNew;
    state.choosingSource = isNew;
    state.custom = initialCustom(profile, context);
    state.testedAt = testedAt;
    // An error without a test time would show a failure notice beside a row that says untested, so
    // it is dropped.
    state.testError = testedAt ? testError : std::nullopt;
    return state;
}

void ModelProfileEditorPresenter::choose(ModelEditorSheetState& state, ModelSource source,
                                         const ModelEditorContext& context) {
    setProvider(state, providerFor(source, providers(state.draft)), context);
    state.choosingSource = false;
}

// Replaces or drops what belonged to the old provider in one go. The typed key has to go as well,
// or a later test or save would hand it over with the new provider.
void ModelProfileEditorPresenter::setProvider(ModelEditorSheetState& state, const LLMProvider& provider,
                                              const ModelEditorContext& context) {
    state.draft.provider = provider;
    const auto list = providerModelList(provider, context);
    // The first listed model is the default. With an empty list the id stays empty, which for a
    // subscription lets `stateChanged` fill it once models arrive.
    state.draft.model = list.empty() ? std::string() : list.front().id;
    state.draft.baseURL = context.defaultBaseURL(provider);
    state.draft.temperature = modelEditorRecommended(state.draft);
    state.custom = false;
    state.apiKey.clear();
    state.replacingCredential = false;
    state.testedAt.reset();
    state.testError.reset();
    state.error.reset();
}

// Picking the current model again changes nothing, so a temperature set by hand and the last test
// outcome survive. A different model overwrites the one and clears the other.
void ModelProfileEditorPresenter::pickModel(ModelEditorSheetState& state, const std::string& modelID) {
    if (state.draft.model == modelID) {
        return;
    }
    state.draft.model = modelID;
    state.draft.temperature = modelEditorRecommended(state.draft);
    clearTestStatus(state);
}

// Switching on keeps model and address as the starting text of the free fields. Switching off
// restores the default address and keeps the model only if the provider lists it: with {m1, m2},
// m2 stays and a typed x becomes m1.
void ModelProfileEditorPresenter::setCustom(ModelEditorSheetState& state, bool custom,
                                            const ModelEditorContext& context) {
    if (state.custom == custom) {
        return;
    }
    state.custom = custom;
    if (custom) {
        return;
    }
    state.draft.baseURL = context.defaultBaseURL(state.draft.provider);
    const auto list = providerModelList(state.draft.provider, context);
    if (!modelEditorHasModel(list, state.draft.model)) {
        state.draft.model = list.empty() ? std::string() : list.front().id;
    }
    clearTestStatus(state);
}

void ModelProfileEditorPresenter::restoreRecommendedTemperature(ModelEditorSheetState& state) {
    state.draft.temperature = modelEditorRecommended(state.draft);
    clearTestStatus(state);
}

// The steps rely on this order. An account switch empties the model before the last step looks at
// it, so a change that also brings a new list takes the model from a1 to empty to b1, the first of
// that list. If the list comes with a later change, the empty model is filled then.
void ModelProfileEditorPresenter::stateChanged(ModelEditorSheetState& state, const ModelEditorContext& before,
                                               const ModelEditorContext& after, bool accountsSettled) {
    // Looks at all kinds, not just the draft's own, so a change to another provider's key clears
    // the outcome too.
    if (before.credentialRevisions != after.credentialRevisions ||
        before.configuredCredentialKinds != after.configuredCredentialKinds) {
        clearTestStatus(state);
    }
    if (accountsSettled && before.library.activeChatGPTAccountID != after.library.activeChatGPTAccountID &&
        sourceFor(state.draft.provider) == ModelSource::subscription) {
        clearTestStatus(state);
        state.draft.model.clear();
    }
    // A model already chosen is kept when the list changes, even if the new list lacks it;
    // `models` then shows it as a saved entry.
    if (before.library.subscriptionModels != after.library.subscriptionModels &&
        sourceFor(state.draft.provider) == ModelSource::subscription && state.draft.model.empty()) {
        state.draft.model = after.library.subscriptionModels.empty()
                                ? std::string()
                                : after.library.subscriptionModels.front().id;
        clearTestStatus(state);
    }
}

// The save error goes too, so an old failure does not stay on display beside an edited draft.
void ModelProfileEditorPresenter::clearTestStatus(ModelEditorSheetState& state) {
    state.testedAt.reset();
    state.testError.reset();
    state.error.reset();
}

bool ModelProfileEditorPresenter::keyStored(const LLMProfile& draft, const ModelEditorContext& context) {
    return context.configuredCredentialKinds.contains(draft.provider.credentialKind());
}

// Checked from the outside in: no personal key means hidden, no stored key means entry whatever
// `replacingCredential` says, and only a stored key lets that flag count. Clearing the key while
// replacing it thus ends in plain entry, without an offer to keep the old one.
ModelKeyField ModelProfileEditorPresenter::keyField(const ModelEditorSheetState& state,
                                                    const ModelEditorContext& context) {
    if (sourceFor(state.draft.provider) != ModelSource::api || !state.draft.provider.requiresCredential()) {
        return ModelKeyField::hidden;
    }
    if (!keyStored(state.draft, context)) {
        return ModelKeyField::entry;
    }
    return state.replacingCredential ? ModelKeyField::replacing : ModelKeyField::stored;
}

bool ModelProfileEditorPresenter::temperatureLocked(const LLMProfile& draft) {
    return LLMModelTuning::guidance(draft.provider, draft.model).fixedValue.has_value();
}

std::optional<double> ModelProfileEditorPresenter::parseTemperature(const QString& text,
                                                                    const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = locale.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // Counts the characters after the last separator: 0.72 has size 4 and the separator at 1, so 4
    // - 1 - 1 = 2 passes, while 0.725 gives 3 and is refused. Whole numbers skip the check.
    const auto separator = trimmed.lastIndexOf(locale.decimalPoint());
    if (separator >= 0 && trimmed.size() - separator - 1 > modelEditorTemperatureDecimals) {
        return std::nullopt;
    }
    return value;
}

QString ModelProfileEditorPresenter::formatTemperature(double temperature, const QLocale& locale) {
    QString text = locale.toString(temperature, 'f', modelEditorTemperatureDecimals);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        // Turns 0.70 into 0.7, and 1.00 into "1." and then 1. The separator check above guards
        // whole numbers, where cutting end zeros would make 10 a 1.
        while (text.endsWith(locale.zeroDigit())) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

// The test time decides first: without it the row says untested. With it, the presence of an error
// text chooses between failure and success.
ModelStatusRowView ModelProfileEditorPresenter::statusRow(const ModelEditorSheetState& state,
                                                          const QLocale& locale) {
    if (!state.testedAt) {
        return {QStringLiteral("尚未测试连接"), QStringLiteral("circle.dashed"), ModelTone::secondary,
                QString()};
    }
    // Cut to whole seconds and shown as local time of day; the date of the test is not part of the
    // row.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state.testedAt->time_since_epoch());
    const QString time =
        locale.toString(QDateTime::fromSecsSinceEpoch(seconds.count()).time(), QLocale::ShortFormat);
    if (state.testError) {
        return {QStringLiteral("连接失败"), QStringLiteral("exclamationmark.circle"), ModelTone::red, time};
    }
    return {QStringLiteral("连接成功"), QStringLiteral("checkmark.circle"), ModelTone::green, time};
}

std::optional<ModelInlineNoticeView> ModelProfileEditorPresenter::notice(const ModelEditorSheetState& state) {
    const auto& text = state.error ? state.error : state.testError;
    if (!text) {
        return std::nullopt;
    }
    return ModelSettingsPresenter::notice(viewText(*text), true);
}

QString ModelProfileEditorPresenter::title(const ModelEditorSheetState& state) {
    if (!state.isNew) {
        return QStringLiteral("编辑模型");
    }
    const QString purpose = state.draft.purpose == LLMProfilePurpose::fullTextAnalysis
                                ? QStringLiteral("全文 PDF 分析")
                                : QStringLiteral("摘要分析");
    return QStringLiteral("添加") + purpose + QStringLiteral("模型");
}

QString ModelProfileEditorPresenter::subtitle(const ModelEditorSheetState& state) {
    if (state.isNew) {
        return QStringLiteral("完成配置后加入当前工作流。");
    }
    const QString purpose = state.draft.purpose == LLMProfilePurpose::fullTextAnalysis
                                ? QStringLiteral("全文 PDF 分析")
                                : QStringLiteral("摘要分析");
    // Priority 0 is the first choice; another number is shown as it stands, so 2 reads "备用模型 2".
    const QString position = state.draft.priority == 0
                                 ? QStringLiteral("首选模型")
                                 : QStringLiteral("备用模型 ") + QString::number(state.draft.priority);
    return purpose + QStringLiteral(" · ") + position;
}

QString ModelProfileEditorPresenter::saveTitle(const ModelEditorSheetState& state) {
    return state.isNew ? QStringLiteral("仅添加，稍后测试") : QStringLiteral("保存更改");
}

// `working` is checked first, so the button says it is processing during a plain save or a key
// removal as well as during a test.
QString ModelProfileEditorPresenter::testAndSaveTitle(const ModelEditorSheetState& state) {
    if (state.working) {
        return QStringLiteral("处理中…");
    }
    return state.isNew ? QStringLiteral("测试并添加") : QStringLiteral("测试并保存");
}

QString ModelProfileEditorPresenter::footnote(const ModelEditorSheetState& state) {
    return state.isNew
               ? QStringLiteral("选择“测试并添加”会在连接成功后保存模型与密钥；也可以先添加，再测试。")
               : QStringLiteral("测试不会保存配置。点击底部保存按钮后，模型设置和新填写的密钥才会保存。");
}

QString ModelProfileEditorPresenter::emptyModelsText(const LLMProfile& draft) {
    return sourceFor(draft.provider) == ModelSource::subscription
               ? QStringLiteral("登录后获取账户可用模型。")
               : QStringLiteral("模型库暂无可用模型，可在高级设置中填写。");
}

} // namespace vellicor
