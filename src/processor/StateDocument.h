#pragma once

// The state document: everything that belongs to a sound in one XML element
// (`HalcyraState`). The same document is the host's state, every user preset
// and every factory preset. The writer and the reader work on the parts of
// the instrument they are given at construction: the parameter tree, the
// world, the scale state under its lock, the wire map and the OSC routes.
#include "music/ScaleManager.h"
#include "processor/osc/OscOutput.h"
#include "world/World.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace halc
{

// The OSC routes in force and what replaces them: the settings they belong
// to, the lock that hosts' state threads and the message thread share, and
// the sender that takes the settings.
struct OscRoutesInForce
{
    core::osc::OscOutputConfig& config;
    juce::CriticalSection& lock;
    core::osc::OscOutput& sender;
};

class StateDocument
{
public:
    struct Parts
    {
        juce::AudioProcessor& processor; // its parameters, in host order
        juce::AudioProcessorValueTreeState& tree;
        World& world;
        core::ScaleManager& scale;
        juce::SpinLock& scaleLock;
        wire::LiveMap& wires;
        OscRoutesInForce routes;
        std::atomic<bool>& effectsReset;        // asked for when a host state changes the world
        std::shared_ptr<std::atomic<bool>> alive; // held by the jobs this posts
    };

    explicit StateDocument (Parts parts);

    // The tree's rows in host order (after start-up, before anything is saved).
    void orderRowsAsRegistered();

    // Written with the seed for the host only. Null only when the parameter
    // tree has no valid state.
    std::unique_ptr<juce::XmlElement> build (bool withSeed) const;

    // Applied as the host state or as a preset (which keeps the five touch
    // parameters and crosses into a new world with the transition sound
    // instead of a fresh start). Missing values take their defaults, numbers
    // are clamped to their ranges, unknown parts are skipped.
    void apply (const juce::XmlElement& xml, bool asPreset);

    // The host's state block around the document: a magic word, the text
    // length, the text and a zero byte. The writer leaves `block` alone and
    // returns false when no block can be written; the reader gives null for
    // anything that is not a whole, safe document of ours.
    bool writeBlock (juce::MemoryBlock& block) const;
    static std::unique_ptr<juce::XmlElement> readBlock (const void* data, int sizeInBytes);

    // Replaces every OSC route in force by the given (slot, route) pairs and
    // re-applies the sender's settings, on the message thread: at once when
    // called there, else as a posted job that holds the alive flag.
    void applyWireRoutesAsync (std::vector<std::pair<int, core::osc::Route>> routes);

private:
    void giveEveryParameterRowItsValue();
    std::unique_ptr<juce::XmlElement> buildScaleXml() const;
    std::unique_ptr<juce::XmlElement> buildWiresXml() const;
    // Hold scaleLock; `userSystem` is the system of the document's user tuning, or -1.
    void applyScaleXml (const juce::XmlElement* scale, int userSystem);
    void replaceWireRoutes (const std::vector<std::pair<int, core::osc::Route>>& routes);

    Parts parts;
};

// The wire rows and the OSC routes of a document's `Wires` element (null:
// the default map and no routes).
wire::Map readWiresXml (const juce::XmlElement* wires, std::vector<std::pair<int, core::osc::Route>>& routes);

} // namespace halc
