// The state document's writer and reader. The reader takes whatever it is
// given: missing values take their defaults, numbers are clamped to their
// ranges, unknown parts are skipped (unknown root children ride along in the
// parameter tree and are written back as they came).
//
// Message thread, or a host's own thread for the host state; never the audio
// thread. The scale state is touched only under the state lock.
#include "processor/StateDocument.h"

#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "music/UserTuning.h"
#include "music/UserTuningLibrary.h"
#include "util/Numbers.h"
#include "util/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace halc
{

namespace
{
const juce::Identifier kStateType { "HalcyraState" };
const juce::Identifier kParamType { "PARAM" };
const juce::Identifier kIdProperty { "id" };
const juce::Identifier kValueProperty { "value" };
const juce::Identifier kSeedProperty { "seed" };
const juce::Identifier kWorldProperty { "world" };

// The parameters a preset leaves alone: they belong to the player's hands,
// not to the sound.
const char* const kTouchParameters[] = { "touchVerb", "touchMass", "touchReach", "touchFocus", "touchEnergy" };

// A sequence longer than the strip can build still loads whole (a list
// replaced as a whole is not cut), but a document cannot make the audio
// thread walk an unbounded list: segments past this many are dropped. The
// lens timeline takes its boundaries from as many.
constexpr size_t kMaxLoadedSegments = 64;

// The segment a document without scale state plays.
core::ScaleSequenceSegment defaultSegment (int root, int scaleType, int bars)
{
    core::ScaleSequenceSegment s;
    s.rootNote = root;
    s.scaleType = scaleType;
    s.lengthBars = bars;
    s.customMask = -1;
    s.hasCustomDegreeMask = false;
    s.customDegreeMask = 0;
    return s;
}

bool tagIs (const juce::XmlElement& e, const char* tag)
{
    return e.getTagName().equalsIgnoreCase (tag);
}

const juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, const char* tag)
{
    for (const auto* c : parent.getChildIterator())
        if (tagIs (*c, tag))
            return c;
    return nullptr;
}

// The system index of the user tuning a Scale element carries (registered
// in the tuning library when it is new), or -1.
int userSystemOf (const juce::XmlElement* scale)
{
    if (scale != nullptr)
        if (const auto* tuningXml = firstChildTagged (*scale, "UserTuning"))
        {
            core::UserTuning tuning;
            if (core::UserTuning::fromXml (*tuningXml, tuning))
                return core::UserTuningLibrary::get().ensure (tuning);
        }
    return -1;
}

void removeChildrenTagged (juce::XmlElement& parent, const char* tag)
{
    for (int i = parent.getNumChildElements(); --i >= 0;)
        if (auto* c = parent.getChildElement (i); c != nullptr && tagIs (*c, tag))
            parent.removeChildElement (c, true);
}

// An integer attribute: its leading decimal integer (no digits read as 0),
// or `fallback` when the attribute is missing.
int readInt (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return core::util::leadingIntOr (e.getStringAttribute (name).toStdString(), 0);
}

int64_t readInt64Text (const juce::String& text)
{
    int64_t v = 0;
    return core::util::parseLeadingInt64 (text.toStdString(), v) ? v : 0;
}

// A number that must end up as a finite float: anything else takes `fallback`.
float readFloat (const juce::XmlElement& e, const char* name, float fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const double v = e.getDoubleAttribute (name, fallback);
    if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
        return fallback;
    return (float) v;
}

// A scale index means a row of the twelve-tone table in system 0 and one of
// the system's own scales (at most 16) elsewhere. The reader keeps every index
// that some system can mean, so a sequence written under one system and read
// under another survives the trip unchanged; what an index beyond the selected
// system's list sounds is core::scaleChoice's one rule (its last scale), which
// this clamp never changes: an index above 16 is beyond every list as 16 is.
constexpr int kLastScaleIndex = core::ScaleDefinitions::kNumScaleTypes - 1;

core::ScaleSequenceSegment readSegment (const juce::XmlElement& e)
{
    auto s = defaultSegment (0, 1, 2);
    s.rootNote = std::clamp (readInt (e, "rootNote", 0), 0, 11);
    s.scaleType = std::clamp (readInt (e, "scaleType", 1), 0, kLastScaleIndex);
    s.lengthBars = std::clamp (readInt (e, "lengthBars", 2), 1, 16);
    s.customMask = std::clamp (readInt (e, "customMask", -1), -1, 4095);
    if (e.hasAttribute ("customDegreeMask"))
    {
        s.hasCustomDegreeMask = true;
        s.customDegreeMask = (uint64_t) readInt64Text (e.getStringAttribute ("customDegreeMask"));
    }
    return s;
}

juce::XmlElement* segmentXml (const core::ScaleSequenceSegment& s)
{
    auto* e = new juce::XmlElement ("Segment");
    e->setAttribute ("rootNote", (int) s.rootNote);
    e->setAttribute ("scaleType", (int) s.scaleType);
    e->setAttribute ("lengthBars", (int) s.lengthBars);
    if (s.customMask >= 0)
        e->setAttribute ("customMask", (int) s.customMask);
    if (s.hasCustomDegreeMask)
        e->setAttribute ("customDegreeMask", juce::String ((juce::int64) s.customDegreeMask));
    return e;
}

// The parser lets an attribute appear twice in one tag. Every lookup here
// (and the framework's parameter tree) takes the first one, but a tree
// written back keeps the last: the first is kept, the others go.
bool hasRepeatedAttributes (const juce::XmlElement& e)
{
    const int n = e.getNumAttributes();
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (e.getAttributeName (i) == e.getAttributeName (j))
                return true;
    for (const auto* c : e.getChildIterator())
        if (hasRepeatedAttributes (*c))
            return true;
    return false;
}

void keepFirstAttributes (juce::XmlElement& e)
{
    juce::StringArray names, values;
    bool repeated = false;
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto name = e.getAttributeName (i);
        if (names.contains (name))
            repeated = true;
        else
        {
            names.add (name);
            values.add (e.getAttributeValue (i));
        }
    }
    if (repeated)
    {
        for (const auto& name : names)
            while (e.hasAttribute (name))
                e.removeAttribute (name);
        for (int i = 0; i < names.size(); ++i)
            e.setAttribute (names[i], values[i]);
    }
    for (auto* c : e.getChildIterator())
        keepFirstAttributes (*c);
}

// The framework's parameter tree takes any root child that carries an id as
// that parameter's row, whatever its tag; so do the rules here.
bool isParameterRow (const juce::ValueTree& child)
{
    return child.hasProperty (kIdProperty);
}

// A parameter row value that is not a finite number loses its value, so the
// parameter takes its default instead of a value no control can hold.
void dropNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! isParameterRow (child))
            continue;
        if (const auto* v = child.getPropertyPointer (kValueProperty))
            if (! std::isfinite ((double) *v))
                child.removeProperty (kValueProperty, nullptr);
    }
}
} // namespace

StateDocument::StateDocument (Parts p) : parts (std::move (p)) {}

// ---------------------------------------------------------------------------
// Parameter rows

void StateDocument::orderRowsAsRegistered()
{
    // The framework creates the rows of a fresh tree in the order of its
    // lookup table (by id); a fresh document lists them in host order.
    auto& state = parts.tree.state;
    int position = 0;
    for (auto* p : parts.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto row = state.getChildWithProperty (kIdProperty, ranged->paramID);
        const int at = state.indexOf (row);
        if (at < 0)
            continue;
        if (at != position)
            state.moveChild (at, position, nullptr);
        ++position;
    }
}

void StateDocument::giveEveryParameterRowItsValue()
{
    // A row the framework adds for a parameter the document did not name
    // starts without a value when that parameter has not moved since the last
    // save; written like that, the next restore would reset the parameter to
    // its default. The row that holds a parameter (the framework takes the
    // last child carrying its id) gets the value in force.
    auto& state = parts.tree.state;
    for (auto* p : parts.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto* raw = parts.tree.getRawParameterValue (ranged->paramID);
        if (raw == nullptr)
            continue;
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            auto row = state.getChild (i);
            if (row.getProperty (kIdProperty).toString() != ranged->paramID)
                continue;
            if (! row.hasProperty (kValueProperty))
                row.setProperty (kValueProperty, raw->load(), nullptr);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Writer

std::unique_ptr<juce::XmlElement> StateDocument::build (bool withSeed) const
{
    auto state = parts.tree.copyState();
    if (! state.isValid())
        return nullptr;

    // The seed the world plays or is about to play: a restored seed waits in
    // the request until the next block takes it up, and saving again before
    // that must not lose it.
    if (withSeed)
        state.setProperty (kSeedProperty, juce::String ((juce::int64) parts.world.seedRequest.load()), nullptr);
    else
        state.removeProperty (kSeedProperty, nullptr);

    const int requested = std::clamp (parts.world.requestedWorld.load(), 0, numWorlds - 1);
    state.setProperty (kWorldProperty, juce::String (worldId (requested)), nullptr);

    auto xml = state.createXml();
    if (xml == nullptr)
        return nullptr;

    removeChildrenTagged (*xml, "Scale");
    xml->addChildElement (buildScaleXml().release());

    removeChildrenTagged (*xml, "Wires");
    xml->addChildElement (buildWiresXml().release());
    return xml;
}

std::unique_ptr<juce::XmlElement> StateDocument::buildScaleXml() const
{
    int root = 0, type = 1, system = 0;
    bool seq = false;
    std::vector<core::ScaleSequenceSegment> segments;
    {
        const juce::SpinLock::ScopedLockType lock (parts.scaleLock);
        const auto& sm = parts.scale;
        // While the host's global follow is on, the user's own settings are
        // the ones that belong to the sound.
        if (sm.followActive.load (std::memory_order_relaxed))
        {
            root = sm.savedRootNote;
            type = sm.savedScaleType;
            seq = sm.savedSeqEnabled;
            system = sm.savedSystemIndex;
            segments = sm.savedSequence;
        }
        else
        {
            root = sm.rootNote;
            type = sm.scaleType;
            seq = sm.seqEnabled;
            system = sm.systemIndex.load (std::memory_order_relaxed);
            segments = sm.sequencer.segments;
        }
    }

    auto scale = std::make_unique<juce::XmlElement> ("Scale");
    scale->setAttribute ("rootNote", root);
    scale->setAttribute ("scaleType", type);
    scale->setAttribute ("seqEnabled", seq ? "1" : "0");
    scale->setAttribute ("systemIndex", system);

    // A user tuning travels with the sound, so the state finds it again on a
    // machine that never imported it.
    if (auto tuningXml = core::UserTuningLibrary::get().tuningXmlFor (system))
        scale->addChildElement (tuningXml.release());

    // An empty sequence is written as an empty element: without one, the
    // reader would install its default segment and a restore would not give
    // back what was saved.
    auto* seqXml = scale->createNewChildElement ("ScaleSequencer");
    for (const auto& s : segments)
        seqXml->addChildElement (segmentXml (s));
    return scale;
}

std::unique_ptr<juce::XmlElement> StateDocument::buildWiresXml() const
{
    const auto& wireMap = parts.wires;
    auto wires = std::make_unique<juce::XmlElement> ("Wires");
    wires->setAttribute ("midiOut", wireMap.midiOut.load (std::memory_order_relaxed) != 0 ? "1" : "0");
    wires->setAttribute ("ccHz", wireMap.ccHz.load (std::memory_order_relaxed));

    for (int s = 0; s < wire::numSources; ++s)
    {
        const auto& row = wireMap.rows[s];
        auto* e = wires->createNewChildElement ("Source");
        e->setAttribute ("i", s);
        e->setAttribute ("ch", row.ch.load (std::memory_order_relaxed));
        e->setAttribute ("wires", row.wires.load (std::memory_order_relaxed));
        e->setAttribute ("note", row.note.load (std::memory_order_relaxed));
        e->setAttribute ("oct", row.oct.load (std::memory_order_relaxed));
        e->setAttribute ("ccX", row.ccX.load (std::memory_order_relaxed));
        e->setAttribute ("ccY", row.ccY.load (std::memory_order_relaxed));
        e->setAttribute ("lead", (double) ((float) row.leadMs.load (std::memory_order_relaxed) / 1000.0f));
    }

    const auto routes = [this]
    {
        const juce::ScopedLock lock (parts.routes.lock);
        return parts.routes.config.routes;
    }();
    for (int s = 0; s < wire::numSources; ++s)
    {
        for (int lane = 0; lane < core::osc::OscOutputConfig::numLanes; ++lane)
        {
            const auto& route = routes[(size_t) (s * core::osc::OscOutputConfig::numLanes + lane)];
            if (route.addr.isEmpty())
                continue;
            auto* e = wires->createNewChildElement ("Route");
            e->setAttribute ("src", s);
            e->setAttribute ("lane", lane);
            e->setAttribute ("addr", route.addr);
            e->setAttribute ("min", (double) route.min);
            e->setAttribute ("max", (double) route.max);
            if (route.isInt)
                e->setAttribute ("int", "1");
        }
    }
    return wires;
}

// ---------------------------------------------------------------------------
// Reader

void StateDocument::apply (const juce::XmlElement& document, bool asPreset)
{
    auto& world = parts.world;
    // Unknown parts ride along only as they will be written back: a tag or
    // attribute the writer cannot put back byte for byte would change the
    // state at every save, so it goes here, once.
    std::unique_ptr<juce::XmlElement> cleaned;
    if (hasRepeatedAttributes (document) || core::util::hasUnwritableParts (document))
    {
        cleaned = std::make_unique<juce::XmlElement> (document);
        keepFirstAttributes (*cleaned);
        core::util::dropUnwritableParts (*cleaned);
    }
    const auto& xml = cleaned != nullptr ? *cleaned : document;

    auto tree = juce::ValueTree::fromXml (xml);
    if (! tree.isValid())
        return;

    // The tree keeps its own type whatever the document's root is called, so
    // a foreign root never turns every later save into a foreign document.
    if (tree.getType() != kStateType)
    {
        juce::ValueTree renamed (kStateType);
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    if (asPreset)
    {
        for (const char* id : kTouchParameters)
        {
            const auto* raw = parts.tree.getRawParameterValue (id);
            const double current = raw != nullptr ? (double) raw->load() : 0.0;
            bool found = false;
            for (auto child : tree)
            {
                if (isParameterRow (child) && child.getProperty (kIdProperty).toString() == id)
                {
                    child.setProperty (kValueProperty, current, nullptr);
                    found = true;
                }
            }
            if (! found)
            {
                juce::ValueTree row (kParamType);
                row.setProperty (kIdProperty, juce::String (id), nullptr);
                row.setProperty (kValueProperty, current, nullptr);
                tree.appendChild (row, nullptr);
            }
        }
    }

    // The tuning library has its own lock and may touch the disk: neither
    // belongs inside the state spin lock.
    const auto* scaleXml = firstChildTagged (xml, "Scale");
    const int userSystem = userSystemOf (scaleXml);
    {
        const juce::SpinLock::ScopedLockType lock (parts.scaleLock);
        applyScaleXml (scaleXml, userSystem);
    }

    // The routes in force are replaced by a document's own; one without
    // wires (every factory preset) leaves this machine's routes alone, or the
    // next save of the OSC settings would write their loss to disk.
    std::vector<std::pair<int, core::osc::Route>> routes;
    const auto* wires = firstChildTagged (xml, "Wires");
    parts.wires.set (readWiresXml (wires, routes));
    if (wires != nullptr)
        applyWireRoutesAsync (std::move (routes));

    // The tree never holds the scale or wire parts, in any letter case: the
    // writer drops them all, and one left behind that carries a parameter's
    // id would take that parameter's row with it.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto type = tree.getChild (i).getType().toString();
        if (type.equalsIgnoreCase ("Scale") || type.equalsIgnoreCase ("Wires"))
            tree.removeChild (i, nullptr);
    }

    const auto worldText = tree.getProperty (kWorldProperty, "meadow").toString();
    int newWorld = 0;
    for (int w = 0; w < numWorlds; ++w)
        if (worldText.equalsIgnoreCase (worldId (w)))
            newWorld = w;
    // A restored host state starts the new world afresh; a preset crosses
    // into it with the transition sound instead.
    if (! asPreset && newWorld != world.requestedWorld.load())
        parts.effectsReset.exchange (true);
    world.requestedWorld.exchange (newWorld);

    const bool hasSeed = tree.hasProperty (kSeedProperty);
    const int64_t seed = hasSeed ? readInt64Text (tree.getProperty (kSeedProperty).toString()) : 0;

    // A parameter the document does not name keeps its value: its row comes
    // with the value in force (left to the framework, the new row would set
    // the parameter to its default).
    for (auto* p : parts.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        const auto* raw = ranged != nullptr ? parts.tree.getRawParameterValue (ranged->paramID) : nullptr;
        if (raw == nullptr || tree.getChildWithProperty (kIdProperty, ranged->paramID).isValid())
            continue;
        juce::ValueTree row (kParamType);
        row.setProperty (kIdProperty, ranged->paramID, nullptr);
        row.setProperty (kValueProperty, raw->load(), nullptr);
        tree.appendChild (row, nullptr);
    }

    dropNonFiniteValues (tree);
    parts.tree.replaceState (tree);
    giveEveryParameterRowItsValue();

    if (hasSeed)
        world.seedRequest.exchange ((uint64_t) seed);
}

void StateDocument::applyScaleXml (const juce::XmlElement* scale, int userSystem)
{
    auto& sm = parts.scale;

    if (scale == nullptr)
    {
        sm.sequencer.segments.assign (1, defaultSegment (9, 2, 4));
    }
    else
    {
        const bool seq = scale->getBoolAttribute ("seqEnabled", false);

        int system = userSystem;
        if (system < 0)
        {
            const int named = readInt (*scale, "systemIndex", 0);
            system = named >= 0 && named < core::kNumBuiltInSystems ? named : 0;
        }

        const int root = std::clamp (readInt (*scale, "rootNote", 0), 0, 11);
        const int type = std::clamp (readInt (*scale, "scaleType", 1), 0, kLastScaleIndex);

        std::vector<core::ScaleSequenceSegment> segments;
        if (const auto* seqXml = firstChildTagged (*scale, "ScaleSequencer"))
        {
            for (const auto* e : seqXml->getChildIterator())
            {
                if (! tagIs (*e, "Segment"))
                    continue;
                if (segments.size() >= kMaxLoadedSegments)
                    break;
                segments.push_back (readSegment (*e));
            }
        }
        else
        {
            segments.push_back (defaultSegment (0, 1, 4));
        }

        if (sm.followActive.load (std::memory_order_relaxed))
        {
            // The host is in control: the loaded scale waits until it lets go.
            sm.savedRootNote = root;
            sm.savedScaleType = type;
            sm.savedSeqEnabled = seq;
            sm.savedSystemIndex = system;
            sm.savedSequence = std::move (segments);
        }
        else
        {
            sm.rootNote = root;
            sm.scaleType = type;
            sm.seqEnabled = seq;
            sm.setSystemIndex (system);
            sm.sequencer.segments = std::move (segments);
            sm.currentSegment.rootNote = root;
            sm.currentSegment.scaleType = type;
            sm.currentSegment.hasCustomDegreeMask = false;
            sm.currentSegment.customDegreeMask = 0;
            sm.refreshIntervals();
        }
    }

    // The live sequence always plays after a load.
    sm.seqEnabled = true;
    sm.refreshIntervals();
}

wire::Map readWiresXml (const juce::XmlElement* wires, std::vector<std::pair<int, core::osc::Route>>& routes)
{
    wire::Map map;
    routes.clear();
    if (wires == nullptr)
        return map;

    map.midiOut = wires->getBoolAttribute ("midiOut", true);
    map.ccHz = std::clamp (readInt (*wires, "ccHz", 30), 10, 60);

    for (const auto* e : wires->getChildIterator())
    {
        if (! tagIs (*e, "Source") || ! e->hasAttribute ("i"))
            continue;
        const int i = readInt (*e, "i", -1);
        if (i < 0 || i >= wire::numSources)
            continue;

        // Every field starts from what this row holds so far, so a later row
        // for the same source builds on an earlier one.
        auto& row = map.rows[i];
        row.ch = std::clamp (readInt (*e, "ch", row.ch), 1, 16);
        if (e->hasAttribute ("wires"))
        {
            row.wires = readInt (*e, "wires", row.wires) & 63;
        }
        else
        {
            // The older form: a notes switch and one switch for both controllers.
            const bool notesByDefault = i == wire::rainSource || i == wire::bugsSource
                                     || i == wire::waterSource || i == wire::farSource;
            const bool notes = e->getBoolAttribute ("notes", notesByDefault);
            const bool cc = e->getBoolAttribute ("cc", false);
            row.wires = (notes ? wire::notesWire : 0) | (cc ? wire::ccXWire | wire::ccYWire : 0);
        }
        row.note = std::clamp (readInt (*e, "note", row.note), 0, 127);
        row.oct = std::clamp (readInt (*e, "oct", row.oct), -3, 3);
        row.ccX = std::clamp (readInt (*e, "ccX", row.ccX), 0, 127);
        row.ccY = std::clamp (readInt (*e, "ccY", row.ccY), 0, 127);
        row.lead = std::clamp (readFloat (*e, "lead", 0.0f), 0.0f, 5.0f);
    }

    for (const auto* e : wires->getChildIterator())
    {
        if (! tagIs (*e, "Route"))
            continue;
        const int64_t slot = (int64_t) readInt (*e, "src", 0) * core::osc::OscOutputConfig::numLanes + readInt (*e, "lane", 0);
        if (slot < 0 || slot >= core::osc::OscOutputConfig::numRoutes)
            continue;
        core::osc::Route route;
        route.addr = e->getStringAttribute ("addr");
        route.min = readFloat (*e, "min", 0.0f);
        route.max = readFloat (*e, "max", 1.0f);
        route.isInt = e->getBoolAttribute ("int", false);
        routes.emplace_back ((int) slot, std::move (route));
    }
    return map;
}

void StateDocument::applyWireRoutesAsync (std::vector<std::pair<int, core::osc::Route>> routes)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        replaceWireRoutes (routes);
        return;
    }

    // The job may run after this processor is gone: it holds the alive flag
    // and does nothing once the destructor has cleared it.
    juce::MessageManager::callAsync ([this, flag = parts.alive, routes = std::move (routes)]
                                     {
                                         if (flag->load())
                                             replaceWireRoutes (routes);
                                     });
}

void StateDocument::replaceWireRoutes (const std::vector<std::pair<int, core::osc::Route>>& routes)
{
    auto& config = parts.routes.config;
    {
        const juce::ScopedLock lock (parts.routes.lock);
        for (auto& r : config.routes)
            r = core::osc::Route {};
        for (const auto& [slot, route] : routes)
            if (slot >= 0 && slot < core::osc::OscOutputConfig::numRoutes)
                config.routes[(size_t) slot] = route;
    }
    parts.routes.sender.applyConfig (config);
}

} // namespace halc
