/*
 * Converts the OSC settings record to and from XML and decides which host texts may serve as a
 * target. Saving builds the element tree in memory and writes it under the application data
 * folder; loading checks the root tag, then replaces the fields one by one, with number attributes
 * read through the helpers here. The loader shares its attribute names and the src * numLanes +
 * lane index with the writer, so a change to either must be made on both sides.
 */
#include "processor/osc/OscConfig.h"

#include "util/Numbers.h"
#include "util/SafeXml.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>
#include <limits>

namespace core::osc
{
namespace
{
bool isTag (const juce::XmlElement& e, const char* tag)
{
    return e.getTagName().equalsIgnoreCase (tag);
}

int intAttribute (const juce::XmlElement& e, const char* name, int missing)
{
    // The default stands in only for an absent attribute; one that is present but unreadable gives
    // 0 instead, and the caller's clamp or range check deals with that.
    if (! e.hasAttribute (name))
        return missing;
    // atoi: text without leading digits reads as 0.
    return core::util::leadingIntOr (e.getStringAttribute (name).toStdString(), 0);
}

// A double from the file becomes a float; values beyond the float range are
// held at its ends rather than converted out of range, and one that is not a
// finite number takes the default: a route must map every lane value to a number.
float floatAttribute (const juce::XmlElement& e, const char* name, double missing)
{
    double v = missing;
    if (e.hasAttribute (name))
        v = core::util::leadingDoubleOr (e.getStringAttribute (name).toStdString(), 0.0);
    // This test must come before the clamp: a NaN fails both comparisons and would pass through,
    // and an infinity would end up as the largest float instead of the default.
    if (! std::isfinite (v))
        v = missing;
    constexpr double top = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-top, top, v);
}

juce::String numberText (float v)
{
    return juce::String (core::util::formatShortest ((double) v));
}

void addRouteRow (juce::XmlElement& root, int src, int lane, const Route& r)
{
    auto* row = root.createNewChildElement ("Route");
    row->setAttribute ("src", src);
    row->setAttribute ("lane", lane);
    row->setAttribute ("addr", r.addr);
    row->setAttribute ("min", numberText (r.min));
    row->setAttribute ("max", numberText (r.max));
    if (r.isInt)
        row->setAttribute ("int", "1");
}
} // namespace

juce::String targetAddress (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost"))
        return "127.0.0.1";
    in_addr address {};
    if (host.isNotEmpty() && host.length() <= 15 && host.containsOnly ("0123456789.")
        && ::inet_pton (AF_INET, host.toRawUTF8(), &address) == 1)
        return host;
    return {};
}

juce::String hostNotUsedReason (const juce::String& host)
{
    if (targetAddress (host).isNotEmpty())
        return {};
    if (host.trim().isEmpty())
        return "No OSC host: a numeric address (192.168.1.20) or localhost";
    return "Host not used (no name lookups): a numeric address or localhost";
}

OscOutputConfig::OscOutputConfig()
{
    // The array has no initialiser of its own, so its values would be indeterminate without this.
    sourceEnabled.fill (true);
}

const Route& OscOutputConfig::routeFor (int src, int lane) const
{
    // Static because a reference to it is returned and must outlive the call.
    static const Route none;
    if (src < 0 || src >= numSources || lane < 0 || lane >= numLanes)
        return none;
    // Source 2, lane 1 is at 2 * 3 + 1 = 7.
    return routes[(size_t) (src * numLanes + lane)];
}

juce::File OscOutputConfig::getConfigFile (const juce::String& appName)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (appName)
        .getChildFile ("osc.xml");
}

std::unique_ptr<juce::XmlElement> OscOutputConfig::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("OscOutput");
    root->setAttribute ("enabled", enabled ? "1" : "0");
    root->setAttribute ("host", host);
    root->setAttribute ("port", port);
    root->setAttribute ("sendEvents", sendEvents ? "1" : "0");
    root->setAttribute ("sendContinuous", sendContinuous ? "1" : "0");
    root->setAttribute ("sendCombinedXy", sendCombinedXy ? "1" : "0");
    root->setAttribute ("continuousHz", continuousHz);

    for (int i = 0; i < numSources; ++i)
    {
        if (sourceEnabled[(size_t) i])
            continue;
        auto* row = root->createNewChildElement ("Source");
        row->setAttribute ("i", i);
        row->setAttribute ("enabled", "0");
    }

    // A route with an empty address gets no row, so its min, max and int flag are not kept; it
    // loads as the default route.
    for (int s = 0; s < numSources; ++s)
        for (int l = 0; l < numLanes; ++l)
            if (const auto& r = routes[(size_t) (s * numLanes + l)]; r.addr.isNotEmpty())
                addRouteRow (*root, s, l, r);

    // Source -1 marks the extra route, and its lane is a filler that the loader ignores.
    if (extra.addr.isNotEmpty())
        addRouteRow (*root, -1, 0, extra);

    return root;
}

void OscOutputConfig::saveToAppData (const juce::String& appName) const
{
    const auto file = getConfigFile (appName);
    file.getParentDirectory().createDirectory();
    toXml()->writeTo (file);
}

void OscOutputConfig::loadFromFile (const juce::File& file)
{
    // Tags are matched ignoring letter case, for the root and the children alike.
    const auto xml = file.existsAsFile() ? core::util::readXmlFile (file) : nullptr;
    if (xml != nullptr && isTag (*xml, "OscOutput"))
    {
        // An absent attribute takes the default given here, not the record's current value.
        enabled = xml->getBoolAttribute ("enabled", false);
        host = xml->getStringAttribute ("host", "127.0.0.1");
        // No port gives 7000, but "abc" reads as 0 and becomes 1, and 70000 becomes 65535.
        port = juce::jlimit (1, 65535, intAttribute (*xml, "port", 7000));
        sendEvents = xml->getBoolAttribute ("sendEvents", true);
        sendContinuous = xml->getBoolAttribute ("sendContinuous", true);
        sendCombinedXy = xml->getBoolAttribute ("sendCombinedXy", false);
        continuousHz = juce::jlimit (10, 60, intAttribute (*xml, "continuousHz", 30));

        sourceEnabled.fill (true);
        for (auto* row : xml->getChildIterator())
        {
            if (! isTag (*row, "Source"))
                continue;
            if (! row->hasAttribute ("i"))
                continue;
            const int i = intAttribute (*row, "i", 0);
            if (i >= 0 && i < numSources)
                sourceEnabled[(size_t) i] = row->getBoolAttribute ("enabled", true);
        }

        // Cleared first, since a route without a row would otherwise survive from before the load.
        routes.fill (Route {});
        extra = Route {};
        for (auto* row : xml->getChildIterator())
        {
            if (! isTag (*row, "Route"))
                continue;
            // A row without src gets -99, which matches neither branch below, and is dropped; one
            // without a lane counts as lane 0. When two rows name the same place, the later one
            // wins.
            const int src = intAttribute (*row, "src", -99);
            const int lane = intAttribute (*row, "lane", 0);
            Route r;
            r.addr = row->getStringAttribute ("addr");
            r.min = floatAttribute (*row, "min", 0.0);
            r.max = floatAttribute (*row, "max", 1.0);
            r.isInt = row->getBoolAttribute ("int", false);

            if (src == -1)
                extra = r;
            else if (src >= 0 && src < numSources && lane >= 0 && lane < numLanes)
                routes[(size_t) (src * numLanes + lane)] = r;
        }
    }

    // No message depends on the switches; every source starts switched on.
    sourceEnabled.fill (true);
}
} // namespace core::osc
