#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/SharedCredentialKind.h"
#include "Platform/Clock.h"
#include "Views/Models/ModelConnectionState.h"
#include "Views/Models/ModelSettingsView.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

class ModelEditorConcern;
class ModelLibraryConcern;

// Where a profile's model comes from, in the order the source grid shows them.
enum class ModelSource { cloud, subscription, api, local };

// The profile sheet's own state: the draft and what the sheet shows around it.
struct ModelEditorSheetState {
    LLMProfile draft;
    bool isNew = false;
    bool choosingSource = false;
    bool custom = false;
    // A key typed in this sheet; dropped when the sheet closes.
    std::string apiKey;
    bool replacingCredential = false;
    bool working = false;
    std::optional<std::string> error;
    std::optional<Date> testedAt;
    std::optional<std::string> testError;
    bool accountControlsExpanded = false;
    bool clearingCredential = false;
};

// What the sheet reads of the application state.
struct ModelEditorContext {
    std::set<SharedCredentialKind> configuredCredentialKinds;
    // Raised each time a kind's stored key is saved or cleared.
    std::map<SharedCredentialKind, std::int64_t> credentialRevisions;
    // The address a profile of a provider starts with.
    std::function<std::string(const LLMProvider&)> defaultBaseURL;
    // The subscription's models, the ChatGPT accounts and the route's busy
    // flags and texts, as the library fields held them.
    ModelLibraryState library;

    // Whether `after` differs from `before` in anything the sheet reads.
    static bool changed(const ModelEditorContext& before, const ModelEditorContext& after);

    // What the concerns hold now; the addresses are asked of `editor`,
    // which outlives the context.
    static ModelEditorContext of(const ModelEditorConcern& editor, const ModelLibraryConcern& library);
};

// The key field of a personal-API profile.
enum class ModelKeyField { hidden, stored, replacing, entry };

// The connection status row.
struct ModelStatusRowView {
    QString text;
    QString icon;
    ModelTone tone = ModelTone::secondary;
    // The time of day of the test; empty when not tested.
    QString time;

    bool operator==(const ModelStatusRowView&) const = default;
};

// The rules of the profile sheet and its settings form. Pure; any thread.
class ModelProfileEditorPresenter {
public:
    ModelProfileEditorPresenter() = delete;

    static constexpr std::array<ModelSource, 4> sources{ModelSource::cloud, ModelSource::subscription,
                                                        ModelSource::api, ModelSource::local};
    static ModelSource sourceFor(const LLMProvider& provider);
    static QString sourceTitle(ModelSource source);
    static QString sourceIcon(ModelSource source);
    static QString sourceDescription(ModelSource source);
    // Accepts exactly the four titles.
    static std::optional<ModelSource> sourceFromTitle(const QString& title);

    // The personal-API providers; the draft's own provider stays selectable.
    static std::vector<LLMProvider> providers(const LLMProfile& draft);
    // The provider a source card sets.
    static LLMProvider providerFor(ModelSource source, const std::vector<LLMProvider>& offered);
    // The model choices of the draft, a saved id nobody offers appended.
    static std::vector<ProviderModelOption> models(const LLMProfile& draft,
                                                   const ModelEditorContext& context);
    // The list a provider change and the custom switch pick from.
    static std::vector<ProviderModelOption> providerModelList(const LLMProvider& provider,
                                                              const ModelEditorContext& context);
    static bool initialCustom(const LLMProfile& draft, const ModelEditorContext& context);

    // The sheet as it opens.
    static ModelEditorSheetState open(const LLMProfile& profile, bool isNew,
                                      const ModelEditorContext& context, const std::optional<Date>& testedAt,
                                      const std::optional<std::string>& testError);
    // A source card: its provider with that provider's defaults, then the form.
    static void choose(ModelEditorSheetState& state, ModelSource source, const ModelEditorContext& context);
    static void setProvider(ModelEditorSheetState& state, const LLMProvider& provider,
                            const ModelEditorContext& context);
    // A model picked from the list takes that model's recommended temperature.
    static void pickModel(ModelEditorSheetState& state, const std::string& modelID);
    static void setCustom(ModelEditorSheetState& state, bool custom, const ModelEditorContext& context);
    static void restoreRecommendedTemperature(ModelEditorSheetState& state);
    // The state changed under the sheet: a stored key saved or cleared makes
    // the last test stale; another active ChatGPT account empties a
    // subscription model; the subscription's models fill an empty model.
    // `accountsSettled` is false for the sheet's own opening read of the
    // accounts: the active account it brings is where the sheet starts, not
    // a switch.
    static void stateChanged(ModelEditorSheetState& state, const ModelEditorContext& before,
                             const ModelEditorContext& after, bool accountsSettled = true);
    // Any change the test depends on makes the last outcome stale.
    static void clearTestStatus(ModelEditorSheetState& state);

    static bool keyStored(const LLMProfile& draft, const ModelEditorContext& context);
    static ModelKeyField keyField(const ModelEditorSheetState& state, const ModelEditorContext& context);
    static bool temperatureLocked(const LLMProfile& draft);
    // A decimal in `locale` with at most two fraction digits; nothing for
    // anything else (the field shows the refusal, never a changed value).
    static std::optional<double> parseTemperature(const QString& text, const QLocale& locale);
    static QString formatTemperature(double temperature, const QLocale& locale);

    static ModelStatusRowView statusRow(const ModelEditorSheetState& state, const QLocale& locale);
    // The notice under the form: the save's failure before the test's.
    static std::optional<ModelInlineNoticeView> notice(const ModelEditorSheetState& state);
    static QString title(const ModelEditorSheetState& state);
    static QString subtitle(const ModelEditorSheetState& state);
    static QString saveTitle(const ModelEditorSheetState& state);
    static QString testAndSaveTitle(const ModelEditorSheetState& state);
    static QString footnote(const ModelEditorSheetState& state);
    // The text in place of an empty model picker.
    static QString emptyModelsText(const LLMProfile& draft);
};

} // namespace vellicor
