#include "util/SettingsFileCheck.h"

#include "util/FileWrite.h"

namespace core::util
{
namespace
{
// The framework's settings document: a PROPERTIES root of VALUE rows. A
// value that holds XML (the device setup) is parsed again by the framework
// when it is asked for, so such text is checked here as well.
juce::String settingsProblem (const juce::XmlElement& root)
{
    if (! root.hasTagName ("PROPERTIES"))
        return "not-settings";
    for (auto* value : root.getChildIterator())
    {
        const auto text = value->getStringAttribute ("val");
        if (text.trimStart().startsWithChar ('<'))
            if (const auto problem = inspectXmlText (text); problem != XmlProblem::none)
                return describe (problem);
    }
    return {};
}
} // namespace

SettingsFileCheck checkSettingsFile (const juce::File& file, const FileReader& reader)
{
    SettingsFileCheck check;
    auto reading = readXmlFileChecked (file, reader);
    if (reading.problem == XmlProblem::missing)
        return check;

    check.reason = reading.problem == XmlProblem::none ? settingsProblem (*reading.xml)
                                                       : juce::String (describe (reading.problem));
    if (check.reason.isEmpty())
    {
        check.outcome = SettingsFileCheck::valid;
        return check;
    }

    check.keptAs = moveAside (file, check.reason);
    if (check.keptAs != juce::File())
    {
        check.outcome = SettingsFileCheck::movedAside;
        check.message = "the settings file " + file.getFullPathName() + " could not be used (" + check.reason
                      + "); it is kept as " + check.keptAs.getFileName() + " and the application starts with default settings";
    }
    else
    {
        check.outcome = SettingsFileCheck::stuck;
        check.message = "the settings file " + file.getFullPathName() + " could not be used (" + check.reason
                      + ") nor moved aside; the application starts with default settings and will not save over it";
    }
    return check;
}
} // namespace core::util
