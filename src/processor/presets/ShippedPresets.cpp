// The table that seeds the factory presets into the user's library. The
// documents themselves are the files of src/resources/presets, embedded as
// binary data.
#include "processor/presets/ShippedPresets.h"

namespace core
{
// Supplies the factory presets as one fixed table, each row tying a name to its embedded document,
// that document's length and the folder it is filed in. The rows are a function-local static, so
// they are set up once and the returned pointer stays valid for the rest of the program; callers
// borrow it and free nothing. No document is parsed here, a row only points at the embedded bytes.
// PresetManager takes such a table with a row count, both to seed the library and to move older
// root entries into folders.
const ShippedPreset* shippedPresets() noexcept
{
    // A new preset needs a row here, its two declarations in HalcyraPresets and a higher
    // kNumShippedPresets. The bound catches only one slip: a row too many does not compile, while
    // a row too few leaves a last entry of null pointers and size 0. The 37 rows are 11 for the
    // top level, 6 for DEEP and 5 each for CAVE, HEARTH, ICE and RADIO. Names double as file
    // names, so they must differ and keep within PresetManager's 50 characters; UNDERGROUND RIVER,
    // the longest, has 17.
    static const ShippedPreset rows[kNumShippedPresets] = {
        { "Init", HalcyraPresets::Init_xml, HalcyraPresets::Init_xmlSize, nullptr },
        { "OPEN MOOR", HalcyraPresets::OPENMOOR_xml, HalcyraPresets::OPENMOOR_xmlSize, nullptr },
        { "PINE RIDGE", HalcyraPresets::PINERIDGE_xml, HalcyraPresets::PINERIDGE_xmlSize, nullptr },
        { "SQUALL LINE", HalcyraPresets::SQUALLLINE_xml, HalcyraPresets::SQUALLLINE_xmlSize, nullptr },
        { "DRY LIGHTNING", HalcyraPresets::DRYLIGHTNING_xml, HalcyraPresets::DRYLIGHTNING_xmlSize, nullptr },
        { "SOFT RAIN", HalcyraPresets::SOFTRAIN_xml, HalcyraPresets::SOFTRAIN_xmlSize, nullptr },
        { "CRICKET HOUR", HalcyraPresets::CRICKETHOUR_xml, HalcyraPresets::CRICKETHOUR_xmlSize, nullptr },
        { "SPRING BROOK", HalcyraPresets::SPRINGBROOK_xml, HalcyraPresets::SPRINGBROOK_xmlSize, nullptr },
        { "LEVEL CROSSING", HalcyraPresets::LEVELCROSSING_xml, HalcyraPresets::LEVELCROSSING_xmlSize, nullptr },
        { "STILL POND", HalcyraPresets::STILLPOND_xml, HalcyraPresets::STILLPOND_xmlSize, nullptr },
        { "HEAT HAZE", HalcyraPresets::HEATHAZE_xml, HalcyraPresets::HEATHAZE_xmlSize, nullptr },
        { "KELP FOREST", HalcyraPresets::KELPFOREST_xml, HalcyraPresets::KELPFOREST_xmlSize, "DEEP" },
        { "THE TRENCH", HalcyraPresets::THETRENCH_xml, HalcyraPresets::THETRENCH_xmlSize, "DEEP" },
        { "OPEN OCEAN", HalcyraPresets::OPENOCEAN_xml, HalcyraPresets::OPENOCEAN_xmlSize, "DEEP" },
        { "HARBOUR", HalcyraPresets::HARBOUR_xml, HalcyraPresets::HARBOUR_xmlSize, "DEEP" },
        { "BUBBLE CURTAIN", HalcyraPresets::BUBBLECURTAIN_xml, HalcyraPresets::BUBBLECURTAIN_xmlSize, "DEEP" },
        { "REEF", HalcyraPresets::REEF_xml, HalcyraPresets::REEF_xmlSize, "DEEP" },
        { "DRIPSTONE", HalcyraPresets::DRIPSTONE_xml, HalcyraPresets::DRIPSTONE_xmlSize, "CAVE" },
        { "BAT COLONY", HalcyraPresets::BATCOLONY_xml, HalcyraPresets::BATCOLONY_xmlSize, "CAVE" },
        { "UNDERGROUND RIVER", HalcyraPresets::UNDERGROUNDRIVER_xml, HalcyraPresets::UNDERGROUNDRIVER_xmlSize, "CAVE" },
        { "THE PASSAGE", HalcyraPresets::THEPASSAGE_xml, HalcyraPresets::THEPASSAGE_xmlSize, "CAVE" },
        { "DEEP TIME", HalcyraPresets::DEEPTIME_xml, HalcyraPresets::DEEPTIME_xmlSize, "CAVE" },
        { "FIRESIDE", HalcyraPresets::FIRESIDE_xml, HalcyraPresets::FIRESIDE_xmlSize, "HEARTH" },
        { "EMBER GLOW", HalcyraPresets::EMBERGLOW_xml, HalcyraPresets::EMBERGLOW_xmlSize, "HEARTH" },
        { "STORM OUTSIDE", HalcyraPresets::STORMOUTSIDE_xml, HalcyraPresets::STORMOUTSIDE_xmlSize, "HEARTH" },
        { "KETTLE ON", HalcyraPresets::KETTLEON_xml, HalcyraPresets::KETTLEON_xmlSize, "HEARTH" },
        { "BLAZE", HalcyraPresets::BLAZE_xml, HalcyraPresets::BLAZE_xmlSize, "HEARTH" },
        { "FROZEN LAKE", HalcyraPresets::FROZENLAKE_xml, HalcyraPresets::FROZENLAKE_xmlSize, "ICE" },
        { "WOLF NIGHT", HalcyraPresets::WOLFNIGHT_xml, HalcyraPresets::WOLFNIGHT_xmlSize, "ICE" },
        { "WHITEOUT", HalcyraPresets::WHITEOUT_xml, HalcyraPresets::WHITEOUT_xmlSize, "ICE" },
        { "ICICLES", HalcyraPresets::ICICLES_xml, HalcyraPresets::ICICLES_xmlSize, "ICE" },
        { "ICE SHEET", HalcyraPresets::ICESHEET_xml, HalcyraPresets::ICESHEET_xmlSize, "ICE" },
        { "NATURAL RADIO", HalcyraPresets::NATURALRADIO_xml, HalcyraPresets::NATURALRADIO_xmlSize, "RADIO" },
        { "DAWN CHORUS", HalcyraPresets::DAWNCHORUS_xml, HalcyraPresets::DAWNCHORUS_xmlSize, "RADIO" },
        { "NUMBERS STATION", HalcyraPresets::NUMBERSSTATION_xml, HalcyraPresets::NUMBERSSTATION_xmlSize, "RADIO" },
        { "SHORTWAVE", HalcyraPresets::SHORTWAVE_xml, HalcyraPresets::SHORTWAVE_xmlSize, "RADIO" },
        { "SATELLITE PASS", HalcyraPresets::SATELLITEPASS_xml, HalcyraPresets::SATELLITEPASS_xmlSize, "RADIO" },
    };
    // The array decays to a pointer to its first row, which drops its length, and no end marker
    // follows the last row: loops must stop at kNumShippedPresets.
    return rows;
}
} // namespace core
