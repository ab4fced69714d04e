#pragma once

#include "music/UserTuning.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace core
{
// The user's tunings: one "<name>.tuning.xml" file each (and, for an imported
// one, the Scala text beside it as "<name>.scl") in the folder
// <application data>/Orrinlab/tunings. Every tuning the library knows is
// registered as a user musical system; a tuning that arrives again (from a
// loaded state or a repeated import) is recognised by its content hash and
// keeps its index instead of being stored twice.
//
// One library per process, loaded lazily on first need.
//
// Threads: a host restores a state (ensure) and saves one (tuningXmlFor) on
// threads of its own while the window imports, deletes and edits tunings on
// the message thread, so the library has a lock of its own (getLock). Every
// operation takes it; code that reads or edits `records` directly holds it
// for as long as it does. It is re-entrant, so the operations may be called
// while holding it. The audio thread never touches the library (it reads the
// registered systems, which are safe for it, see UserSystems.h). Loading and
// saving touch the disk under this lock: never call the library while
// holding a spin lock (a processor's state lock), and never enter such a
// lock while holding this one.
class UserTuningLibrary
{
public:
    struct Rec
    {
        int32_t systemIndex = -1;  // 11 or more
        uint64_t contentHash = 0;  // of the tuning at registration
        juce::File file;           // empty once the tuning was deleted (or could not be given a file)
        UserTuning tuning;         // with its current modes, in the order of the system's scales
    };

    // Every tuning registered in this process run, in registration order.
    // Records are never removed: a deleted tuning keeps its record (without a
    // file) so the same content finds its index again. A deque, so a record
    // never moves and a reference to one stays valid while records are added.
    // Hold getLock() while reading or changing it.
    std::deque<Rec> records;
    std::atomic<bool> loaded { false }; // the folder has been read

    // The library's lock (re-entrant); see the class comment.
    juce::CriticalSection& getLock() const noexcept { return lock; }

    UserTuningLibrary (const UserTuningLibrary&) = delete;
    UserTuningLibrary& operator= (const UserTuningLibrary&) = delete;

    static UserTuningLibrary& get();

    // <application data>/Orrinlab/tunings; it need not exist.
    static juce::File directory();

    // Reads the folder once per process (files in sorted order, so a fresh
    // start gives the folder's tunings the first indices); later calls return
    // at once. Unreadable or invalid files are skipped.
    static void ensureLoaded();

    // The system index of a tuning. A tuning with the same content as a record
    // gets that record's index: the system is shown again, it gains the modes
    // whose names it lacks, and a record that had lost its file (deleted
    // earlier) is written again so it is still there at the next start. A new
    // tuning is registered and written to a new file named after it. -1 only
    // when the registry of user systems is full.
    int ensure (const UserTuning& tuning);

    // Registers a tuning under a new system index with the given file (its
    // modes, or the projected ones when it has none) and returns the index,
    // -1 when the registry is full. Writes nothing.
    int registerTuning (const UserTuning& tuning, const juce::File& file);

    // Writes a record's tuning to its file (creating the folder), replacing
    // it. True when the file now holds the tuning; false when the record has
    // no file or the write failed (a full disk, a read-only folder).
    bool save (const Rec& rec);

    // Adds a mode to a record and its registered system; false, changing
    // nothing, when the system already has 16 scales. Does not save.
    bool addModeToRec (Rec& rec, const UserTuning::Mode& mode);

    // A copy of the tuning of the record registered under a system index
    // (its modes as they are now), or nothing when no record has that index.
    std::optional<UserTuning> tuningOf (int systemIndex) const;

    // Takes a record's modes over from its registered system after the
    // system's scales were changed directly (addUserSystemMode,
    // removeUserSystemMode), and saves the record when it has a file. For a
    // caller that must change the system under a lock of its own (a
    // processor's state lock, which never nests with this library's). False
    // when no record has that index or the save failed.
    bool syncModes (int systemIndex);

    // Deletes a user tuning: its system is hidden (the index stays valid for
    // states that use it), its file and Scala copy are deleted, and its record
    // stays without a file. An index that no record has changes nothing.
    void remove (int systemIndex);

    // System indices of the records whose system is not hidden, in record
    // order.
    std::vector<int> visibleIndices() const;

    // A new UserTuning element of the tuning registered under a system index
    // (hidden or not), for a state document that carries it; null when the
    // index is not one of the library's tunings. Safe on any thread but the
    // audio thread; the element belongs to the caller.
    std::unique_ptr<juce::XmlElement> tuningXmlFor (int systemIndex) const;

    // Imports a Scala scale (and optionally a keyboard map) as a user tuning
    // stored in the library, returning its system index; or -1 with a message
    // for the user in errorOut (untouched on success). baseName names the
    // tuning when the scale's description gives no usable name.
    static int importScala (const juce::String& sclText, const juce::String& kbmText, const juce::String& baseName,
                            juce::String& errorOut);

    // The Scala copy kept beside a tuning file: "X.tuning.xml" -> "X.scl".
    static juce::File scalaCopyOf (const juce::File& tuningFile);

private:
    UserTuningLibrary() = default;

    // The first record with that index, or null. Hold the lock.
    Rec* findRecord (int systemIndex);
    const Rec* findRecord (int systemIndex) const;

    mutable juce::CriticalSection lock;

    // The first free "<name>.tuning.xml", "<name> 2.tuning.xml", ... up to 999
    // in the folder; empty when every one is taken (no file is overwritten).
    static juce::File freeFileFor (const juce::String& name);
};
} // namespace core
