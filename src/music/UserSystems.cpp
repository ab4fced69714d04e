/*
 * Grows a process-wide table of musical systems and edits their scale lists while other threads
 * read without locking. Writers change a private copy under the lock, then publish an immutable
 * snapshot through an atomic pointer. The free functions translate a system index to a table
 * position by subtracting the number of built-in systems.
 */
#include "music/UserSystems.h"

namespace core
{
// Copies the writer's system first and exposes the copy with a release store, so a reader that
// acquires the pointer sees a complete snapshot. Growing a deque at its end leaves the earlier
// snapshots where they are.
void UserSystemEntry::publish()
{
    versions.push_back (system);
    current.store (&versions.back(), std::memory_order_release);
}

namespace detail
{
UserSystemRegistry::UserSystemRegistry()
{
    // Before C++20 a default-constructed atomic has no defined value, so each slot is cleared
    // here.
    for (auto& slot : table)
        slot.store (nullptr, std::memory_order_relaxed);
}

UserSystemEntry* UserSystemRegistry::entry (int k) const noexcept
{
    if (k < 0 || k >= count())
        return nullptr;
    return table[static_cast<size_t> (k)].load (std::memory_order_acquire);
}

const MusicalSystem* UserSystemRegistry::systemAt (int k) const noexcept
{
    if (const UserSystemEntry* e = entry (k))
        return &e->published();
    return nullptr;
}

int UserSystemRegistry::append (std::string name, std::string shortName, const Tuning& tuning, uint64_t contentHash)
{
    const std::lock_guard<std::mutex> guard (writeLock);

    const int k = num.load (std::memory_order_relaxed);
    if (k >= kCapacity)
        return -1;

    UserSystemEntry& e = entries.emplace_back();
    e.name = std::move (name);
    e.shortName = std::move (shortName);
    // These point into the entry's own strings, so the names must be in place first.
    e.system.name = e.name.c_str();
    e.system.shortName = e.shortName.c_str();
    e.system.westernScales = false;
    e.system.tuning = tuning;
    e.system.scales.reserve (kMaxScales);
    e.contentHash = contentHash;
    e.publish();

    // Pointer before count: a reader that sees k + 1 entries then finds slot k filled.
    table[static_cast<size_t> (k)].store (&e, std::memory_order_release);
    num.store (k + 1, std::memory_order_release);
    return k;
}

bool UserSystemRegistry::addMode (int k, std::string name, std::string shortName, const std::array<bool, 64>& degrees)
{
    const std::lock_guard<std::mutex> guard (writeLock);

    UserSystemEntry* e = entry (k);
    if (e == nullptr || e->system.scales.size() >= static_cast<size_t> (kMaxScales))
        return false;

    e->scaleNames.push_back (std::move (name));
    e->scaleShortNames.push_back (std::move (shortName));

    SystemScale s;
    // Taken from the stored string, as the parameter has been moved from.
    s.name = e->scaleNames.back().c_str();
    s.shortName = e->scaleShortNames.back().c_str();
    s.degrees = degrees;
    e->system.scales.push_back (s);
    e->publish();
    return true;
}

bool UserSystemRegistry::removeMode (int k, int scaleIndex)
{
    const std::lock_guard<std::mutex> guard (writeLock);

    UserSystemEntry* e = entry (k);
    if (e == nullptr || scaleIndex < 0 || scaleIndex >= static_cast<int> (e->system.scales.size()))
        return false;

    // The name strings stay in their deques, so from now on their positions need not match scale
    // indices.
    e->system.scales.erase (e->system.scales.begin() + scaleIndex);
    e->publish();
    return true;
}

UserSystemRegistry& userSystems()
{
    static UserSystemRegistry registry;
    return registry;
}
} // namespace detail

int registerUserSystem (std::string name, std::string shortName, const Tuning& tuning, uint64_t contentHash)
{
    const int k = detail::userSystems().append (std::move (name), std::move (shortName), tuning, contentHash);
    return k < 0 ? -1 : kNumBuiltInSystems + k;
}

UserSystemEntry* getUserSystemEntry (int index)
{
    if (index < kNumBuiltInSystems)
        return nullptr;
    return detail::userSystems().entry (index - kNumBuiltInSystems);
}

bool addUserSystemMode (int index, std::string name, std::string shortName, const std::array<bool, 64>& degrees)
{
    if (index < kNumBuiltInSystems)
        return false;
    return detail::userSystems().addMode (index - kNumBuiltInSystems, std::move (name), std::move (shortName), degrees);
}

bool removeUserSystemMode (int index, int scaleIndex)
{
    if (index < kNumBuiltInSystems)
        return false;
    return detail::userSystems().removeMode (index - kNumBuiltInSystems, scaleIndex);
}
} // namespace core
