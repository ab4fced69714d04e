// The OSC settings reader ("osc.xml"): any file leaves settings that are in
// range, and settings read from a file, written and read again, are the
// same settings.
#include "FuzzSupport.h"

#include "processor/osc/OscConfig.h"

namespace
{
const juce::String kApp ("HalcyraFuzz");
const juce::String kAppAgain ("HalcyraFuzzAgain");

void checkInRange (const core::osc::OscOutputConfig& c)
{
    FUZZ_CHECK (c.port >= 1 && c.port <= 65535);
    FUZZ_CHECK (c.continuousHz >= 10 && c.continuousHz <= 60);
    for (bool on : c.sourceEnabled)
        FUZZ_CHECK (on);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = core::osc::OscOutputConfig::getConfigFile (kApp);
    file.getParentDirectory().createDirectory();
    FUZZ_CHECK (file.replaceWithData (data, size));

    core::osc::OscOutputConfig first;
    first.loadFromAppData (kApp);
    checkInRange (first);

    first.saveToAppData (kAppAgain);
    core::osc::OscOutputConfig second;
    second.loadFromAppData (kAppAgain);
    checkInRange (second);
    FUZZ_CHECK (second.toXml()->isEquivalentTo (first.toXml().get(), false));
    return 0;
}
