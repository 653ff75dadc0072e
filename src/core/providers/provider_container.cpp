/*
 * Holds the container's non-template parts: teardown, cycle detection and the check that overrides
 * come first.
 */
#include "core/providers/provider_container.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace norvale {

ProviderContainer::~ProviderContainer()
{
    // The cache lets go first, so that popping the creation list can release instances newest
    // first.
    m_instances.clear();
    while (!m_creationOrder.empty())
        m_creationOrder.pop_back();
}

ProviderContainer::CycleGuard::CycleGuard(ProviderContainer &container, const void *id, const char *name)
    : m_container(container), m_id(id)
{
    auto &creating = container.m_creating;
    // Catches A reading B reading A; the throw leaves the outer guards to remove their own ids
    // while unwinding.
    if (std::find(creating.begin(), creating.end(), id) != creating.end())
        throw std::logic_error(std::string("provider depends on itself: ") + name);
    creating.push_back(id);
}

ProviderContainer::CycleGuard::~CycleGuard()
{
    auto &creating = m_container.m_creating;
    creating.erase(std::remove(creating.begin(), creating.end(), m_id), creating.end());
}

void ProviderContainer::ensureNotCreated(const void *id, const char *name) const
{
    if (m_instances.count(id))
        throw std::logic_error(std::string("provider already created, override it before the first read: ") + name);
}

} // namespace norvale
