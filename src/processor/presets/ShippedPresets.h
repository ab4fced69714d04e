#pragma once

namespace core
{
// One factory preset as it ships inside the program.
struct ShippedPreset
{
    const char* name;   // also its file name without ".xml"
    const char* xml;    // the state document, read as exactly `size` bytes
    int size;
    const char* folder; // top-level folder it belongs in; null for the top level
};

constexpr int kNumShippedPresets = 37;

// The factory table in seeding order: the top-level presets, then DEEP, CAVE,
// HEARTH, ICE and RADIO. The order decides where each preset is filed.
const ShippedPreset* shippedPresets() noexcept;
} // namespace core

// The embedded documents, one resource per preset (name without spaces).
namespace HalcyraPresets
{
extern const char Init_xml[];
extern const int Init_xmlSize;
extern const char OPENMOOR_xml[];
extern const int OPENMOOR_xmlSize;
extern const char PINERIDGE_xml[];
extern const int PINERIDGE_xmlSize;
extern const char SQUALLLINE_xml[];
extern const int SQUALLLINE_xmlSize;
extern const char DRYLIGHTNING_xml[];
extern const int DRYLIGHTNING_xmlSize;
extern const char SOFTRAIN_xml[];
extern const int SOFTRAIN_xmlSize;
extern const char CRICKETHOUR_xml[];
extern const int CRICKETHOUR_xmlSize;
extern const char SPRINGBROOK_xml[];
extern const int SPRINGBROOK_xmlSize;
extern const char LEVELCROSSING_xml[];
extern const int LEVELCROSSING_xmlSize;
extern const char STILLPOND_xml[];
extern const int STILLPOND_xmlSize;
extern const char HEATHAZE_xml[];
extern const int HEATHAZE_xmlSize;
extern const char KELPFOREST_xml[];
extern const int KELPFOREST_xmlSize;
extern const char THETRENCH_xml[];
extern const int THETRENCH_xmlSize;
extern const char OPENOCEAN_xml[];
extern const int OPENOCEAN_xmlSize;
extern const char HARBOUR_xml[];
extern const int HARBOUR_xmlSize;
extern const char BUBBLECURTAIN_xml[];
extern const int BUBBLECURTAIN_xmlSize;
extern const char REEF_xml[];
extern const int REEF_xmlSize;
extern const char DRIPSTONE_xml[];
extern const int DRIPSTONE_xmlSize;
extern const char BATCOLONY_xml[];
extern const int BATCOLONY_xmlSize;
extern const char UNDERGROUNDRIVER_xml[];
extern const int UNDERGROUNDRIVER_xmlSize;
extern const char THEPASSAGE_xml[];
extern const int THEPASSAGE_xmlSize;
extern const char DEEPTIME_xml[];
extern const int DEEPTIME_xmlSize;
extern const char FIRESIDE_xml[];
extern const int FIRESIDE_xmlSize;
extern const char EMBERGLOW_xml[];
extern const int EMBERGLOW_xmlSize;
extern const char STORMOUTSIDE_xml[];
extern const int STORMOUTSIDE_xmlSize;
extern const char KETTLEON_xml[];
extern const int KETTLEON_xmlSize;
extern const char BLAZE_xml[];
extern const int BLAZE_xmlSize;
extern const char FROZENLAKE_xml[];
extern const int FROZENLAKE_xmlSize;
extern const char WOLFNIGHT_xml[];
extern const int WOLFNIGHT_xmlSize;
extern const char WHITEOUT_xml[];
extern const int WHITEOUT_xmlSize;
extern const char ICICLES_xml[];
extern const int ICICLES_xmlSize;
extern const char ICESHEET_xml[];
extern const int ICESHEET_xmlSize;
extern const char NATURALRADIO_xml[];
extern const int NATURALRADIO_xmlSize;
extern const char DAWNCHORUS_xml[];
extern const int DAWNCHORUS_xmlSize;
extern const char NUMBERSSTATION_xml[];
extern const int NUMBERSSTATION_xmlSize;
extern const char SHORTWAVE_xml[];
extern const int SHORTWAVE_xmlSize;
extern const char SATELLITEPASS_xml[];
extern const int SATELLITEPASS_xmlSize;
} // namespace HalcyraPresets
