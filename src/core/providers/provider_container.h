#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace norvale {

class ProviderContainer;

// A named recipe for one shared service. Providers are declared once as constants
// (`inline const Provider<SyncService> syncServiceProvider{...}`); the container creates each on
// first read and hands the same instance to every later reader.
template<typename T>
struct Provider {
    const char *name;
    std::function<std::shared_ptr<T>(ProviderContainer &)> create;
};

// A provider with an argument (a shop id, a product id): one instance per distinct argument.
template<typename T, typename Arg>
struct ProviderFamily {
    const char *name;
    std::function<std::shared_ptr<T>(ProviderContainer &, const Arg &)> create;
};

// The composition root: creates and caches services, and lets tests put fakes in their place.
// Single-threaded, like the interface's event loop it serves.
class ProviderContainer {
public:
    ProviderContainer() = default;
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;
    ~ProviderContainer();

    template<typename T>
    std::shared_ptr<T> read(const Provider<T> &provider)
    {
        if (auto it = m_instances.find(&provider); it != m_instances.end())
            return std::any_cast<std::shared_ptr<T>>(it->second);
        CycleGuard guard(*this, &provider, provider.name);
        using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;
        auto o = m_overrides.find(&provider);
        std::shared_ptr<T> instance = o != m_overrides.end() ? std::any_cast<const Factory &>(o->second)(*this)
                                                             : provider.create(*this);
        m_instances[&provider] = instance;
        m_creationOrder.emplace_back(instance);
        return instance;
    }

    template<typename T, typename Arg>
    std::shared_ptr<T> read(const ProviderFamily<T, Arg> &family, const Arg &arg)
    {
        auto &members = familyMembers(family);
        if (auto it = members.find(arg); it != members.end())
            return it->second;
        CycleGuard guard(*this, &family, family.name);
        using Factory = std::function<std::shared_ptr<T>(ProviderContainer &, const Arg &)>;
        auto o = m_overrides.find(&family);
        std::shared_ptr<T> instance = o != m_overrides.end()
                                          ? std::any_cast<const Factory &>(o->second)(*this, arg)
                                          : family.create(*this, arg);
        familyMembers(family)[arg] = instance;
        m_creationOrder.emplace_back(instance);
        return instance;
    }

    // Test overrides; set before the provider is first read.
    template<typename T>
    void overrideWith(const Provider<T> &provider, std::function<std::shared_ptr<T>(ProviderContainer &)> factory)
    {
        ensureNotCreated(&provider, provider.name);
        m_overrides[&provider] = std::move(factory);
    }

    template<typename T>
    void overrideWithValue(const Provider<T> &provider, std::shared_ptr<T> value)
    {
        overrideWith<T>(provider, [value](ProviderContainer &) { return value; });
    }

    template<typename T, typename Arg>
    void overrideWith(const ProviderFamily<T, Arg> &family,
                      std::function<std::shared_ptr<T>(ProviderContainer &, const Arg &)> factory)
    {
        ensureNotCreated(&family, family.name);
        m_overrides[&family] = std::move(factory);
    }

    // Drops the cached instance (or every member of a family), so the next read creates anew.
    template<typename T>
    void invalidate(const Provider<T> &provider) { m_instances.erase(&provider); }
    template<typename T, typename Arg>
    void invalidate(const ProviderFamily<T, Arg> &family) { m_instances.erase(&family); }
    // Drops one member of a family; the others stay.
    template<typename T, typename Arg>
    void invalidate(const ProviderFamily<T, Arg> &family, const Arg &arg)
    {
        if (m_instances.count(&family) > 0)
            familyMembers(family).erase(arg);
    }

    template<typename T>
    bool isCreated(const Provider<T> &provider) const { return m_instances.count(&provider) > 0; }

private:
    class CycleGuard {
    public:
        CycleGuard(ProviderContainer &container, const void *id, const char *name);
        ~CycleGuard();
        CycleGuard(const CycleGuard &) = delete;
        CycleGuard &operator=(const CycleGuard &) = delete;

    private:
        ProviderContainer &m_container;
        const void *m_id;
    };

    template<typename T, typename Arg>
    std::map<Arg, std::shared_ptr<T>> &familyMembers(const ProviderFamily<T, Arg> &family)
    {
        using Members = std::map<Arg, std::shared_ptr<T>>;
        auto &slot = m_instances[&family];
        if (!slot.has_value())
            slot = std::make_shared<Members>();
        return *std::any_cast<std::shared_ptr<Members> &>(slot);
    }

    void ensureNotCreated(const void *id, const char *name) const;

    std::map<const void *, std::any> m_instances;
    std::map<const void *, std::any> m_overrides;
    std::vector<const void *> m_creating;
    // Released in reverse order of creation, so a service outlives the services built on it.
    std::vector<std::any> m_creationOrder;
};

} // namespace norvale
