#pragma once

#include "music/MusicalSystems.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace core
{
namespace detail
{
class UserSystemRegistry;
}

// One user tuning turned into a musical system. Entries never move and are
// never removed; deleting the tuning only hides the entry, so its index stays
// valid for the rest of the process.
struct UserSystemEntry
{
    std::string name;      // system.name points here
    std::string shortName; // system.shortName points here
    // Storage for the names of the scales. Deques, so a stored string never
    // moves; strings of deleted scales stay, as older snapshots point at them.
    std::deque<std::string> scaleNames;
    std::deque<std::string> scaleShortNames;
    // The writer's copy of the system (message thread only). Change its scales
    // through addUserSystemMode / removeUserSystemMode, which publish them.
    MusicalSystem system;
    std::atomic<bool> hidden { false }; // deleted from the library
    uint64_t contentHash = 0;

    // The system as last published: what getMusicalSystem hands out on any
    // thread. Never changes once published; a change publishes a new one.
    const MusicalSystem& published() const noexcept { return *current.load (std::memory_order_acquire); }

private:
    friend class detail::UserSystemRegistry;
    void publish();

    std::deque<MusicalSystem> versions; // every snapshot ever published, kept to the end of the process
    std::atomic<const MusicalSystem*> current { nullptr };
};

namespace detail
{
// The process-wide registry of user systems.
//
// The message thread appends entries (and edits their scale lists) while the
// audio thread of every processor looks the active system up by index. So
// that a reader is never handed a container in the middle of a change:
//  - entries live in a deque that only writers touch (under writeLock, which
//    the audio thread never takes); an entry never moves once constructed;
//  - readers find entries through a fixed-capacity table of atomic pointers
//    and an atomic count; an entry is fully built before its pointer and then
//    the count are stored (release), so a reader that sees the count sees it
//    whole;
//  - a system's scale list is copy-on-write: every change builds a new
//    immutable snapshot and publishes its pointer; old snapshots are kept,
//    so a reader still holding one keeps a valid, unchanging system.
// Lookups are a bounds check and two acquire loads: constant time, no locks,
// no allocation.
class UserSystemRegistry
{
public:
    static constexpr int kCapacity = 4096;
    static constexpr int kMaxScales = 16;

    UserSystemRegistry();
    UserSystemRegistry (const UserSystemRegistry&) = delete;
    UserSystemRegistry& operator= (const UserSystemRegistry&) = delete;

    // Number of entries (hidden included).
    int count() const noexcept { return num.load (std::memory_order_acquire); }

    // Entry k (0-based), or null when k is not below count().
    UserSystemEntry* entry (int k) const noexcept;

    // Published system of entry k, or null when k is not below count().
    const MusicalSystem* systemAt (int k) const noexcept;

    // Appends an entry for a tuning: names copied, no scales yet (room for
    // 16), not hidden. Returns its 0-based position, or -1 when the table is
    // full.
    int append (std::string name, std::string shortName, const Tuning& tuning, uint64_t contentHash);

    // Appends a scale to entry k; false, changing nothing, when there is no
    // such entry or it already has 16 scales.
    bool addMode (int k, std::string name, std::string shortName, const std::array<bool, 64>& degrees);

    // Removes scale i of entry k; false when either does not exist.
    bool removeMode (int k, int scaleIndex);

private:
    std::mutex writeLock;
    std::deque<UserSystemEntry> entries;
    std::array<std::atomic<UserSystemEntry*>, kCapacity> table;
    std::atomic<int> num { 0 };
};

// The one registry of the process.
UserSystemRegistry& userSystems();
} // namespace detail

// Registers a user tuning as a new musical system (see UserSystemRegistry::
// append) and returns its system index, 11 or more; -1 when the registry is
// full.
int registerUserSystem (std::string name, std::string shortName, const Tuning& tuning, uint64_t contentHash);

// The registry entry of a user system, or null for any index that is not one
// (below 11, or not below getNumMusicalSystems()).
UserSystemEntry* getUserSystemEntry (int index);

// Appends a scale to a user system. False, changing nothing, when the index is
// not a user system or the system already holds 16 scales.
bool addUserSystemMode (int index, std::string name, std::string shortName, const std::array<bool, 64>& degrees);

// Removes the scale at scaleIndex from a user system. False, changing nothing,
// when the index is not a user system or has no such scale.
bool removeUserSystemMode (int index, int scaleIndex);
} // namespace core
