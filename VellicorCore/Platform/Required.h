#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace vellicor {

// A shared service that must be there. It has no default constructor, so a
// record of services that leaves one out does not compile, and it refuses a
// null pointer at once (std::invalid_argument) instead of failing on first
// use deep inside a run. Converts to the shared_ptr it holds, so it can be
// handed on to constructors that share the service.
template <class T>
class Required {
public:
    template <class U>
    requires std::convertible_to<U*, T*>
    Required(std::shared_ptr<U> service) // NOLINT(google-explicit-constructor): reads as a shared_ptr
        : m_service(std::move(service)) {
        if (!m_service) {
            throw std::invalid_argument("a required service is missing");
        }
    }
    template <class U>
    requires std::convertible_to<U*, T*>
    Required(const Required<U>& other) // NOLINT(google-explicit-constructor)
        : m_service(other.shared()) {}
    Required(std::nullptr_t) = delete;

    T& operator*() const { return *m_service; }
    T* operator->() const { return m_service.get(); }
    T* get() const { return m_service.get(); }
    const std::shared_ptr<T>& shared() const { return m_service; }

    template <class U>
    requires std::convertible_to<T*, U*>
    operator std::shared_ptr<U>() const { // NOLINT(google-explicit-constructor)
        return m_service;
    }

    bool operator==(const Required&) const = default;

private:
    std::shared_ptr<T> m_service;
};

} // namespace vellicor
