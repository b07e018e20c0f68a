#pragma once

#include "State/StateObject.h"

#include <utility>

namespace vellicor {

// One concern of the published state: a plain struct of fields (`State`,
// with defaulted equality) that readers see through a const reference and
// that changes only through `update`. A change announces `changed()` once
// per event-loop turn; writing the values already held announces nothing.
// Main thread only.
template <class State>
class StateConcern : public StateObject {
public:
    using Fields = State;

    const State& state() const { return m_state; }

    // Applies `change` to a copy of the fields; when the result differs from
    // what is held, keeps it and announces a change. True when it changed.
    template <class Change>
    bool update(Change&& change) {
        State next = m_state;
        std::forward<Change>(change)(next);
        if (next == m_state) {
            return false;
        }
        m_state = std::move(next);
        announceChange();
        return true;
    }

    // The same for fields too large to copy on every change (lists read
    // from storage): `change` works on the held fields themselves and
    // returns whether it changed anything; only then is a change announced.
    template <class Change>
    bool updateInPlace(Change&& change) {
        if (!std::forward<Change>(change)(m_state)) {
            return false;
        }
        announceChange();
        return true;
    }

protected:
    explicit StateConcern(State initial = State{}, QObject* parent = nullptr)
        : StateObject(parent)
        , m_state(std::move(initial)) {}

private:
    State m_state;
};

// Gives `field` the value when it differs; true when it did. For
// updateInPlace.
template <class Field, class Value>
bool replaceIfChanged(Field& field, Value&& value) {
    if (field == value) {
        return false;
    }
    field = std::forward<Value>(value);
    return true;
}

} // namespace vellicor
