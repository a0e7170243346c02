// A run-time class registry: objects of a family created by their class name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pernoly {

// One registry per family base. Register while the family is set up (under a once-guard of
// the family); Create may then run on any thread.
template <class Base>
class CClassRegistry {
public:
    using Factory = std::unique_ptr<Base> (*)();

    static CClassRegistry& Instance() {
        static CClassRegistry registry;
        return registry;
    }

    void Register(std::string name, Factory factory) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_factories[std::move(name)] = factory;
    }

    // The factory of the class, or null when none of that name is registered.
    Factory Find(std::string_view name) const {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_factories.find(name);
        return it == m_factories.end() ? nullptr : it->second;
    }

    // None when no class of that name is registered.
    std::unique_ptr<Base> Create(std::string_view name) const {
        const Factory factory = Find(name);
        return factory ? factory() : nullptr;
    }

    template <class Derived>
    static std::unique_ptr<Base> Make() {
        return std::make_unique<Derived>();
    }

private:
    mutable std::mutex m_lock;
    std::map<std::string, Factory, std::less<>> m_factories;
};

}  // namespace pernoly
