// The host's global scale follow: its five parameters and how they drive the
// scale manager. Listeners may fire on any thread; the update runs on the
// message thread under the state lock.
#include "processor/GlobalScaleFollow.h"

#include "music/MusicalSystems.h"
#include "music/ScaleManager.h"

namespace core
{

juce::AudioParameterIntAttributes GlobalScaleFollow::intAttrs()
{
    return juce::AudioParameterIntAttributes {}
        .withLabel ({})
        .withCategory (juce::AudioProcessorParameter::genericParameter)
        .withMeta (true)
        .withAutomatable (false)
        .withInverted (false);
}

// Each parameter is built in a unique_ptr, its raw pointer is kept in a field, and ownership then
// passes to the processor. The fields therefore own nothing and are valid only while the processor
// lives. apply reads the host's values through them.
void GlobalScaleFollow::addTo (juce::AudioProcessor& processor, juce::AudioProcessorParameter::Listener& listener)
{
    const auto attrs = intAttrs();
    const auto boolAttrs = juce::AudioParameterBoolAttributes {}
                               .withLabel ({})
                               .withCategory (juce::AudioProcessorParameter::genericParameter)
                               .withMeta (true)
                               .withAutomatable (false)
                               .withInverted (false);
    // Upper bound of the system parameter, inclusive. It moves with kNumBuiltInSystems, and with
    // it the mapping between the host's normalised value and a system index.
    const int lastSystem = kNumBuiltInSystems + 63;

    auto followParam = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "gblScaleFollow", 1 }, "gblScaleFollow", false, boolAttrs);
    auto rootParam = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleRoot", 1 }, "gblScaleRoot", 0, 11, 0, attrs);
    auto typeParam = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleType", 1 }, "gblScaleType", 0, 16, 1, attrs);
    auto systemParam = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleSystem", 1 }, "gblScaleSystem", 0, lastSystem, 0, attrs);
    // The mask is stored one higher than its value so that 0 can mean no mask: 1 to 4096 stand for
    // the twelve-bit masks 0 to 4095.
    auto maskParam = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "gblScaleMask", 1 }, "gblScaleMask", 0, 4096, 0, attrs);

    follow = followParam.get();
    root = rootParam.get();
    type = typeParam.get();
    system = systemParam.get();
    mask = maskParam.get();

    // The order of these calls sets the parameters' indices in the processor.
    processor.addParameter (followParam.release());
    processor.addParameter (rootParam.release());
    processor.addParameter (typeParam.release());
    processor.addParameter (systemParam.release());
    processor.addParameter (maskParam.release());

    for (auto* p : { follow, root, type, system, mask })
        p->addListener (&listener);
}

void GlobalScaleFollow::removeListener (juce::AudioProcessorParameter::Listener& listener)
{
    // The fields are null until addTo has run, so calling this without it does nothing.
    for (auto* p : { follow, root, type, system, mask })
        if (p != nullptr)
            p->removeListener (&listener);
}

// The caller must not already hold the lock: juce::SpinLock is not re-entrant and would deadlock.
void GlobalScaleFollow::apply (ScaleManager& sm, juce::SpinLock& lock) const
{
    if (follow == nullptr)
        return;

    // getValue on the base class gives a normalised 0 to 1, so the cast is needed to reach the
    // plain integer. A null pointer fails the cast and yields the fallback.
    auto plainInt = [] (juce::AudioProcessorParameter* p, int fallback)
    {
        if (auto* ip = dynamic_cast<juce::AudioParameterInt*> (p))
            return ip->get();
        return fallback;
    };

    const bool on = follow->getValue() >= 0.5f;
    const int rootValue = plainInt (root, 0);
    const int typeValue = plainInt (type, 1);
    const int systemValue = plainInt (system, 0);
    const int maskValue = plainInt (mask, 0);

    // Taken after the parameters are read, to keep the hold short, and kept to the end of the
    // function so both branches run under it.
    const juce::SpinLock::ScopedLockType hold (lock);

    if (on)
    {
        ScaleSequenceSegment seg;
        seg.rootNote = rootValue;
        seg.scaleType = typeValue;
        seg.lengthBars = 4;
        // Undoes the offset of one: with system 0, a parameter of 4096 gives mask 4095, 1 gives
        // the empty mask 0, and 0 gives -1. With any other system the mask is ignored and -1 is
        // used.
        seg.customMask = (systemValue == 0 && maskValue >= 1) ? maskValue - 1 : -1;
        seg.hasCustomDegreeMask = false;
        seg.customDegreeMask = 0;

        // The user's own state is saved once, when following begins.
        if (! sm.followActive.load (std::memory_order_relaxed))
        {
            sm.savedRootNote = sm.rootNote;
            sm.savedScaleType = sm.scaleType;
            sm.savedSeqEnabled = sm.seqEnabled;
            sm.savedSystemIndex = sm.systemIndex.load (std::memory_order_relaxed);
            sm.savedSequence = sm.sequencer.segments;
            // Without this flag, the next apply with the switch still on would save the host's
            // segment over the user's state.
            sm.followActive.store (true, std::memory_order_relaxed);
        }

        sm.sequencer.segments.assign (1, seg);
        sm.seqEnabled = true;
        sm.setSystemIndex (systemValue);
        sm.currentSegment.hasCustomDegreeMask = false;
        sm.currentSegment.customDegreeMask = 0;
        sm.refreshIntervals();
    }
    else if (sm.followActive.load (std::memory_order_relaxed))
    {
        // Reached only if following had begun, so an apply with the switch off otherwise changes
        // nothing. Changes made to these fields while following are overwritten here.
        sm.rootNote = sm.savedRootNote;
        sm.scaleType = sm.savedScaleType;
        sm.seqEnabled = sm.savedSeqEnabled;
        sm.sequencer.segments = sm.savedSequence;
        sm.followActive.store (false, std::memory_order_relaxed);
        sm.setSystemIndex (sm.savedSystemIndex);
        sm.currentSegment.hasCustomDegreeMask = false;
        sm.currentSegment.customDegreeMask = 0;
        sm.refreshIntervals();
    }
}

} // namespace core
