/*
 * Edits one OSC route through three text fields and a type button. Return or loss of focus runs
 * commit, which checks the address, writes through store under the lock, and then refreshes the
 * fields and tells the owner. A refused address is remembered with a copy of the route, and
 * syncFromRoute uses that copy to decide whether the typed text stays or gives way to the route.
 * The route belongs to the caller and must outlive its use here.
 */
#include "wires/RouteCells.h"

#include "wires/WireGeometry.h"
#include "wires/WireStyle.h"
#include "wires/WireText.h"

namespace halc::wires
{
RouteCells::RouteCells (core::osc::Route& r, const juce::CriticalSection& lock, juce::LookAndFeel& look,
                        std::function<void()> commitHook)
    : route (&r), onCommit (std::move (commitHook)), routesLock (lock)
{
    styleEditor (address, "/ol contract");
    address.setTooltip ("Where this value goes. Blank = the family /ol address at 0..1. {i} in an address = the "
                        "source index.");
    styleEditor (minEditor, "0");
    minEditor.setTooltip ("The receiver's range: min > max inverts, min = max pins a constant");
    styleEditor (maxEditor, "1");
    for (auto* e : { &minEditor, &maxEditor })
    {
        // This limits characters and length only. Text such as "1-2" can still be typed and
        // reaches rangeEndFromText in commit.
        e->setInputRestrictions (8, "0123456789.-");
        e->setJustification (juce::Justification::centred);
    }
    for (auto* e : { &address, &minEditor, &maxEditor })
    {
        // Return followed by loss of focus commits twice; the second finds nothing changed and
        // does not call onCommit again.
        e->onReturnKey = [this] { commit(); };
        e->onFocusLost = [this] { commit(); };
        addAndMakeVisible (e);
    }

    typeButton.setLookAndFeel (&look);
    typeButton.setTooltip ("The OSC type tag: a float, or an int for receivers that type-check");
    typeButton.onClick = [this] { toggleType(); };
    addAndMakeVisible (typeButton);

    syncFromRoute (true);
}

RouteCells::~RouteCells()
{
    typeButton.setLookAndFeel (nullptr);
}

namespace
{
// Not being typed in, an editor shows the start of its text (a long address
// would otherwise show its end, where the caret is left).
void showStart (juce::TextEditor& e)
{
    if (! e.hasKeyboardFocus (true) && e.getCaretPosition() != 0)
        e.setCaretPosition (0);
}
} // namespace

bool RouteCells::refusalStands() const
{
    // The pointer alone is not enough, since a route can be edited in place, so the values are
    // compared too. isInt is left out: flipping the type keeps a refused address on show for
    // correction.
    return problem.isNotEmpty() && route != nullptr && route == refusedRoute && route->addr == refusedValue.addr
        && route->min == refusedValue.min && route->max == refusedValue.max;
}

void RouteCells::syncFromRoute (bool force)
{
    if (route == nullptr)
        return;
    // A refused text stays beside its refusal; a route changed meanwhile (or
    // another route shown) ends the refusal and is shown.
    const bool keepTyped = refusalStands();
    if (! keepTyped)
        setProblem ({});
    // A standing refusal outranks force, while keyboard focus protects the text only when force is
    // off. Equal text is not set again, which leaves the caret alone.
    const auto put = [force, keepTyped] (juce::TextEditor& e, const juce::String& text) {
        if (keepTyped || (! force && e.hasKeyboardFocus (true)))
            return;
        if (e.getText() != text)
            e.setText (text, juce::dontSendNotification);
        showStart (e);
    };
    put (address, route->addr);
    put (minEditor, num (route->min));
    put (maxEditor, num (route->max));
    const juce::String type = route->isInt ? "INT" : "FLT";
    if (typeButton.getButtonText() != type)
        typeButton.setButtonText (type);
}

template <typename Edit>
void RouteCells::store (Edit&& edit)
{
    {
        // The lock covers the edit alone. The refresh and onCommit, which may save a file, run
        // after it is released.
        const juce::ScopedLock sl (routesLock);
        edit (*route);
    }
    syncFromRoute (true);
    if (onCommit)
        onCommit();
}

void RouteCells::setProblem (const juce::String& p)
{
    if (p == problem)
        return;
    problem = p;
    if (onProblem)
        onProblem();
}

void RouteCells::commit()
{
    if (route == nullptr)
        return;
    const auto addr = address.getText().trim();
    const float lo = rangeEndFromText (minEditor.getText(), 0.0f);
    const float hi = rangeEndFromText (maxEditor.getText(), 1.0f);

    if (const auto refusal = routeProblem (addr); refusal.isNotEmpty())
    {
        // Nothing is stored; what was typed stays to be corrected.
        refusedRoute = route;
        // The copy is taken before setProblem, because its onProblem callback may lead to a sync
        // that needs it to keep the typed text.
        refusedValue = *route;
        setProblem (refusal);
        showStart (address);
        return;
    }
    setProblem ({});
    // Even with nothing to store, the fields are rewritten, so " /a " typed over a stored "/a"
    // loses its spaces. The problem is cleared first, or the sync would keep the typed text.
    if (addr == route->addr && lo == route->min && hi == route->max)
    {
        syncFromRoute (true);
        return;
    }
    store ([&] (core::osc::Route& r) {
        r.addr = addr;
        r.min = lo;
        r.max = hi;
    });
}

void RouteCells::toggleType()
{
    if (route == nullptr)
        return;
    // The editors are not read here, and the sync in store replaces uncommitted text unless a
    // refusal stands.
    store ([] (core::osc::Route& r) { r.isInt = ! r.isInt; });
}

void RouteCells::resized()
{
    const auto r = layoutRouteCells (getWidth(), getHeight());
    address.setBounds (r.address);
    minEditor.setBounds (r.min);
    maxEditor.setBounds (r.max);
    typeButton.setBounds (r.type);
}
} // namespace halc::wires
