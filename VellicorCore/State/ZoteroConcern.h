#pragma once

#include "State/StateConcern.h"
#include "State/ZoteroState.h"

#include <utility>

namespace vellicor {

class StateContext;

// Zotero: the workflow's targets, the pickers and the key being typed. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class ZoteroConcern final : public StateConcern<ZoteroState> {
public:
    explicit ZoteroConcern(StateContext& context, ZoteroState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
