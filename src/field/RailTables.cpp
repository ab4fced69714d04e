// The control rail's constant word and parameter tables.
#include "field/RailTables.h"

#include "field/RailGeometry.h"

namespace halc::rail
{
// Returns a reference to an array of exactly seven, so callers keep the size in the type and a row
// added or dropped has to change the signature too.
const BoxDef (&boxes())[7]
{
    // A row's position is the box index that boxWords() and endWords() use, and kMeadowEnds
    // follows the same order, so rows can only move together with that table. The step counts
    // agree with the end words there: BUGS has 9 steps for 0 to 8, WATER 4 for octaves 2 to 5.
    static const BoxDef defs[7] = {
        { "WIND", "STORM x TREES", "windStorm", "windBright", "windLvl", agentIndex (Agent::wind), "THROAT  VOWEL x HOWL", "windVowel", "windHowl", 0 },
        { "RAIN", "CELL x REG", "rainCell", "rainReg", "rainLvl", agentIndex (Agent::rain), "PLOP  SHARE x PITCH", "rainPlop", "rainPlopPitch", 0 },
        { "BUGS", "CHORUS x EAGER", "bugChorus", "bugEager", "insectLvl", agentIndex (Agent::insects), "SPECIES  TRILL x PACE", "bugTrill", "bugPace", 9 },
        { "WATER", "FLOW x WALK", "waterFlow", "waterWalk", "waterLvl", agentIndex (Agent::water), "VOICE  OCTAVE x RING", "waterOct", "waterRing", 4 },
        { "FAR", "TRAFFIC x NEAR", "passRate", "passNear", "horizonLvl", agentIndex (Agent::horizon), nullptr, nullptr, nullptr, 0 },
        { "AIR", "ROOM x DRIVE", "space", "drive", "master", airAgent, "CLIMATE  WILD x RESTLESS", "climate", "climateSwing", 0 },
        { "TOUCH", "GRIP..POKE x WEIGHT", "touchVerb", "touchMass", "touchReach", touchAgent, "FEEL  LEAN x PUNCH", "touchFocus", "touchEnergy", 0 },
    };
    return defs;
}

namespace
{
// Per world 1..5: {name, pad1Label, pad2Label} for boxes 0..4; FAR's
// pad2Label and the sixteenth entry are null.
const char* const kWorldWords[5][16] = {
    { "CURRENT", "SURGE x SILT", "GROAN  VOWEL x MOAN", "BUBBLES", "PLUME x REG", "GLUG  SHARE x PITCH", "POD",
      "CHORUS x EAGER", "VOICES  WHISTLE x PACE", "HULL", "FLOW x WALK", "VOICE  OCTAVE x RING", "SHIPS",
      "TRAFFIC x NEAR", nullptr, nullptr },
    { "BREATH", "DRAUGHT x GRIT", "PASSAGE  VOWEL x HUM", "DRIPS", "CELL x REG", "PLUNK  SHARE x PITCH", "BATS",
      "COLONY x EAGER", "VOICES  TWITTER x PACE", "RIVER", "FLOW x WALK", "VOICE  OCTAVE x RING", "DEPTHS",
      "FALLS x NEAR", nullptr, nullptr },
    { "FLAME", "BLAZE x HISS", "DRAUGHT  VOWEL x MOAN", "EMBERS", "CRACKLE x REG", "POPS  SHARE x PITCH", "CRICKETS",
      "CHORUS x EAGER", "VOICES  PURR x PACE", "KETTLE", "SIMMER x WALK", "VOICE  OCTAVE x SING", "OUTSIDE",
      "PASSING x NEAR", nullptr, nullptr },
    { "GALE", "STORM x DRIFT", "WHISTLE  VOWEL x HOWL", "ICICLES", "CELL x REG", "CLUMPS  SHARE x PITCH", "PACK",
      "CHORUS x EAGER", "VOICES  WOLVES x PACE", "LAKE", "FLOW x WALK", "VOICE  OCTAVE x RING", "ICE SHEET",
      "CRACKS x NEAR", nullptr, nullptr },
    { "STATIC", "NOISE x SFERICS", "HETERODYNE  VOWEL x WHISTLE", "TWEEKS", "CELL x REG", "POPS  SHARE x PITCH",
      "CHORUS", "CHORUS x EAGER", "VOICES  MORSE x PACE", "STATIONS", "FLOW x WALK", "VOICE  OCTAVE x RING",
      "SATELLITES", "PASSES x NEAR", nullptr, nullptr },
};

// The meadow's end words, [box][dot]; FAR repeats its first dot's.
const EndWords kMeadowEnds[7][2] = {
    { { "CALM", "STORM", "TREES" }, { "AH", "EE", "HOWL" } },
    { { "DRIZZLE", "CELL", "HIGH" }, { "NONE", "SHARE", "HIGH" } },
    { { "FEW", "CHORUS", "EAGER" }, { "0", "8 TRILL", "FAST" } },
    { { "STILL", "FLOW", "WALK" }, { "OCT 2", "OCT 5", "RING" } },
    { { "QUIET", "BUSY", "NEAR" }, { "QUIET", "BUSY", "NEAR" } },
    { { "CLEAN", "SQUASH", "WET" }, { "CALM", "WILD", "RESTLESS" } },
    { { "GRIP", "POKE", "HEAVY" }, { "FLAT", "LEAN", "PUNCH" } },
};

// What the other worlds change: world, box, dot, which word (0 origin,
// 1 x end, 2 y end), the word.
struct EndChange
{
    // The first three numbers must all match for a change to apply: world 1 to 5, box as in
    // boxes(), and dot 0 for the first pad words or 1 for the second.
    int world, box, dot, word;
    const char* text;
};

// Only differences from the meadow are needed, and a word without an entry falls back to
// kMeadowEnds. World 2, box 1, first dot has a single entry, so its pad reads SPARSE, CELL, HIGH.
// An entry that repeats the meadow's word, such as CALM in world 1, changes nothing.
const EndChange kEndChanges[] = {
    // deep
    { 1, 0, 0, 0, "CALM" }, { 1, 0, 0, 1, "SURGE" }, { 1, 0, 0, 2, "SILT" }, { 1, 0, 1, 2, "MOAN" },
    { 1, 1, 0, 0, "FIZZ" }, { 1, 1, 0, 1, "PLUME" }, { 1, 1, 0, 2, "HIGH" }, { 1, 1, 1, 1, "GLUG" },
    { 1, 2, 1, 1, "8 WHISTLE" },
    // cave
    { 2, 0, 0, 0, "STILL" }, { 2, 0, 0, 1, "DRAUGHT" }, { 2, 0, 0, 2, "GRIT" }, { 2, 0, 1, 2, "HUM" },
    { 2, 1, 0, 0, "SPARSE" }, { 2, 1, 1, 1, "PLUNK" }, { 2, 2, 0, 1, "COLONY" }, { 2, 2, 1, 1, "8 TWITTER" },
    { 2, 4, 0, 1, "FALLS" },
    // hearth
    { 3, 0, 0, 0, "EMBER" }, { 3, 0, 0, 1, "BLAZE" }, { 3, 0, 0, 2, "HISS" }, { 3, 0, 1, 2, "MOAN" },
    { 3, 1, 0, 0, "FEW" }, { 3, 1, 0, 1, "CRACKLE" }, { 3, 1, 0, 2, "HIGH" }, { 3, 1, 1, 1, "POPS" },
    { 3, 2, 1, 1, "8 PURR" }, { 3, 3, 0, 1, "SIMMER" }, { 3, 3, 1, 2, "SING" },
    // ice
    { 4, 0, 0, 0, "CALM" }, { 4, 0, 0, 1, "GALE" }, { 4, 0, 0, 2, "DRIFT" }, { 4, 1, 0, 0, "FEW" },
    { 4, 1, 1, 1, "CLUMPS" }, { 4, 2, 0, 1, "PACK" }, { 4, 2, 1, 1, "8 WOLVES" }, { 4, 4, 0, 1, "CRACKS" },
    // radio
    { 5, 0, 0, 0, "QUIET" }, { 5, 0, 0, 1, "NOISE" }, { 5, 0, 0, 2, "SFERICS" }, { 5, 0, 1, 2, "WHISTLE" },
    { 5, 1, 0, 0, "FEW" }, { 5, 1, 1, 1, "POPS" }, { 5, 2, 1, 1, "8 MORSE" }, { 5, 4, 0, 1, "PASSES" },
};
} // namespace

const char* worldWords (int world, int word) noexcept
{
    // World 0 has no row, which is why the table is indexed with world - 1. Words 14 and 15 pass
    // this test and still give null, because the table holds null there, so a null result does not
    // prove that an index was out of range.
    if (world < 1 || world > 5 || word < 0 || word > 15)
        return nullptr;
    return kWorldWords[world - 1][word];
}

BoxWords boxWords (int world, int box) noexcept
{
    // An index outside the table is pulled to the nearest box instead of being refused, so -1
    // shows WIND and 7 shows TOUCH.
    const int b = box < 0 ? 0 : (box > 6 ? 6 : box);
    const auto& def = boxes()[b];
    BoxWords words { def.name, def.pad1Label, def.pad2Label };
    // The boxes from airBox on have no words in the world table. They keep the box table's words
    // in every world, as does every box when the world is outside 1 to 5.
    if (b < airBox && world >= 1 && world <= 5)
    {
        // Each box owns three consecutive words, so box 3 reads words 9, 10 and 11, which in world
        // 1 begin with HULL. Box 4 reads word 14 as its second label, and that null marks the
        // missing second dot.
        words.name = worldWords (world, 3 * b);
        words.pad1Label = worldWords (world, 3 * b + 1);
        words.pad2Label = worldWords (world, 3 * b + 2);
    }
    return words;
}

EndWords endWords (int world, int box, bool secondDot) noexcept
{
    const int b = box < 0 ? 0 : (box > 6 ? 6 : box);
    // A box without second-dot ids is turned back to dot 0 before the lookup. The changes for FAR
    // are listed under dot 0 only, so asking for its second dot in world 2 still gives QUIET,
    // FALLS, NEAR.
    const int dot = secondDot && boxes()[b].pad2XId != nullptr ? 1 : 0;
    // This is a copy of the meadow's entry, so the changes below never touch the shared table.
    EndWords words = kMeadowEnds[b][dot];
    // The scan runs to the end because one pad can have up to three changes, one for each word.
    // World 3, box 3, second dot starts as OCT 2, OCT 5, RING and ends as OCT 2, OCT 5, SING.
    for (const auto& c : kEndChanges)
    {
        if (c.world != world || c.box != b || c.dot != dot)
            continue;
        (c.word == 0 ? words.origin : c.word == 1 ? words.xEnd : words.yEnd) = c.text;
    }
    return words;
}

const char* faderCaption (int box) noexcept
{
    // The index is not clamped here, so any value other than the AIR and TOUCH boxes, even one out
    // of range, gives VOLUME.
    return box == airBox ? "MASTER" : box == touchBox ? "REACH" : "VOLUME";
}
} // namespace halc::rail
