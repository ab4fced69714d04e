// The factory presets as embedded state documents, one resource per preset,
// and the table that seeds them into the user's library.
#include "processor/presets/ShippedPresets.h"

namespace HalcyraPresets
{
const char Init_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="0"/>
  <PARAM id="windLvl" value="0.85"/>
  <PARAM id="rainLvl" value="0.75"/>
  <PARAM id="insectLvl" value="0.75"/>
  <PARAM id="waterLvl" value="0.75"/>
  <PARAM id="horizonLvl" value="0.7"/>
  <PARAM id="windStorm" value="0.5"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.5"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.5"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.4"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int Init_xmlSize = (int) sizeof (Init_xml) - 1;

const char OPENMOOR_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="-1.3"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.15"/>
  <PARAM id="insectLvl" value="0.3"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.35"/>
  <PARAM id="windStorm" value="0.62"/>
  <PARAM id="windBright" value="0.02"/>
  <PARAM id="windVowel" value="0.5"/>
  <PARAM id="windHowl" value="0.6"/>
  <PARAM id="rainCell" value="0.2"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.05"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.35"/>
  <PARAM id="bugEager" value="0.3"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.3"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.5"/>
  <PARAM id="waterRing" value="0.3"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.3"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="3" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="3" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int OPENMOOR_xmlSize = (int) sizeof (OPENMOOR_xml) - 1;

const char PINERIDGE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="0"/>
  <PARAM id="windLvl" value="0.95"/>
  <PARAM id="rainLvl" value="0.2"/>
  <PARAM id="insectLvl" value="0.4"/>
  <PARAM id="waterLvl" value="0.45"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="0.55"/>
  <PARAM id="windBright" value="0.92"/>
  <PARAM id="windVowel" value="0.4"/>
  <PARAM id="windHowl" value="0.7"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.45"/>
  <PARAM id="rainPlop" value="0.1"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.4"/>
  <PARAM id="bugEager" value="0.4"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.45"/>
  <PARAM id="waterFlow" value="0.45"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.667"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.2"/>
  <PARAM id="passNear" value="0.3"/>
  <PARAM id="space" value="0.55"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int PINERIDGE_xmlSize = (int) sizeof (PINERIDGE_xml) - 1;

const char SQUALLLINE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="-2.5"/>
  <PARAM id="windLvl" value="0.95"/>
  <PARAM id="rainLvl" value="0.9"/>
  <PARAM id="insectLvl" value="0.3"/>
  <PARAM id="waterLvl" value="0.4"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="1"/>
  <PARAM id="windBright" value="0.55"/>
  <PARAM id="windVowel" value="0.5"/>
  <PARAM id="windHowl" value="0.75"/>
  <PARAM id="rainCell" value="0.85"/>
  <PARAM id="rainReg" value="0.35"/>
  <PARAM id="rainPlop" value="0.35"/>
  <PARAM id="rainPlopPitch" value="0.3"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.3"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0"/>
  <PARAM id="waterRing" value="0.4"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.3"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.6"/>
  <Scale rootNote="2" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int SQUALLLINE_xmlSize = (int) sizeof (SQUALLLINE_xml) - 1;

const char DRYLIGHTNING_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="-1.5"/>
  <PARAM id="windLvl" value="0.9"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.35"/>
  <PARAM id="waterLvl" value="0.2"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.85"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.6"/>
  <PARAM id="windHowl" value="0.5"/>
  <PARAM id="rainCell" value="0.05"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.1"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.4"/>
  <PARAM id="bugEager" value="0.3"/>
  <PARAM id="bugTrill" value="0.125"/>
  <PARAM id="bugPace" value="0.4"/>
  <PARAM id="waterFlow" value="0.3"/>
  <PARAM id="waterWalk" value="0.4"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.25"/>
  <PARAM id="passNear" value="0.4"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.55"/>
  <Scale rootNote="9" scaleType="4" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="4" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int DRYLIGHTNING_xmlSize = (int) sizeof (DRYLIGHTNING_xml) - 1;

const char SOFTRAIN_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="4.5"/>
  <PARAM id="windLvl" value="0.55"/>
  <PARAM id="rainLvl" value="0.85"/>
  <PARAM id="insectLvl" value="0.5"/>
  <PARAM id="waterLvl" value="0.65"/>
  <PARAM id="horizonLvl" value="0.45"/>
  <PARAM id="windStorm" value="0.32"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.3"/>
  <PARAM id="windHowl" value="0.2"/>
  <PARAM id="rainCell" value="0.62"/>
  <PARAM id="rainReg" value="0.7"/>
  <PARAM id="rainPlop" value="0.1"/>
  <PARAM id="rainPlopPitch" value="0.6"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.125"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.6"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.667"/>
  <PARAM id="waterRing" value="0.55"/>
  <PARAM id="passRate" value="0.5"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="5" scaleType="1" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="5" scaleType="1" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int SOFTRAIN_xmlSize = (int) sizeof (SOFTRAIN_xml) - 1;

const char CRICKETHOUR_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="2.5"/>
  <PARAM id="windLvl" value="0.45"/>
  <PARAM id="rainLvl" value="0.15"/>
  <PARAM id="insectLvl" value="0.95"/>
  <PARAM id="waterLvl" value="0.6"/>
  <PARAM id="horizonLvl" value="0.5"/>
  <PARAM id="windStorm" value="0.28"/>
  <PARAM id="windBright" value="0.65"/>
  <PARAM id="windVowel" value="0.15"/>
  <PARAM id="windHowl" value="0.15"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.06"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.75"/>
  <PARAM id="bugEager" value="0.75"/>
  <PARAM id="bugTrill" value="0.5"/>
  <PARAM id="bugPace" value="0.45"/>
  <PARAM id="waterFlow" value="0.45"/>
  <PARAM id="waterWalk" value="0.35"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.6"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.55"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int CRICKETHOUR_xmlSize = (int) sizeof (CRICKETHOUR_xml) - 1;

const char SPRINGBROOK_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="1"/>
  <PARAM id="windLvl" value="0.5"/>
  <PARAM id="rainLvl" value="0.4"/>
  <PARAM id="insectLvl" value="0.45"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.4"/>
  <PARAM id="windStorm" value="0.45"/>
  <PARAM id="windBright" value="0.7"/>
  <PARAM id="windVowel" value="0.35"/>
  <PARAM id="windHowl" value="0.2"/>
  <PARAM id="rainCell" value="0.4"/>
  <PARAM id="rainReg" value="0.8"/>
  <PARAM id="rainPlop" value="0.05"/>
  <PARAM id="rainPlopPitch" value="0.7"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.6"/>
  <PARAM id="waterFlow" value="0.75"/>
  <PARAM id="waterWalk" value="0.75"/>
  <PARAM id="waterOct" value="0.667"/>
  <PARAM id="waterRing" value="0.7"/>
  <PARAM id="passRate" value="0.5"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.45"/>
  <Scale rootNote="2" scaleType="8" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="8" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int SPRINGBROOK_xmlSize = (int) sizeof (SPRINGBROOK_xml) - 1;

const char LEVELCROSSING_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="1"/>
  <PARAM id="windLvl" value="0.7"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="0.6"/>
  <PARAM id="waterLvl" value="0.5"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.45"/>
  <PARAM id="windBright" value="0.35"/>
  <PARAM id="windVowel" value="0.4"/>
  <PARAM id="windHowl" value="0.45"/>
  <PARAM id="rainCell" value="0.5"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.125"/>
  <PARAM id="bugPace" value="0.55"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.45"/>
  <PARAM id="passRate" value="0.85"/>
  <PARAM id="passNear" value="0.75"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="6" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="6" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int LEVELCROSSING_xmlSize = (int) sizeof (LEVELCROSSING_xml) - 1;

const char STILLPOND_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="3.5"/>
  <PARAM id="windLvl" value="0.35"/>
  <PARAM id="rainLvl" value="0.1"/>
  <PARAM id="insectLvl" value="0.65"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.25"/>
  <PARAM id="windStorm" value="0.2"/>
  <PARAM id="windBright" value="0.45"/>
  <PARAM id="windVowel" value="0.2"/>
  <PARAM id="windHowl" value="0.25"/>
  <PARAM id="rainCell" value="0.2"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.25"/>
  <PARAM id="rainPlopPitch" value="0.4"/>
  <PARAM id="bugChorus" value="0.6"/>
  <PARAM id="bugEager" value="0.45"/>
  <PARAM id="bugTrill" value="0.375"/>
  <PARAM id="bugPace" value="0.35"/>
  <PARAM id="waterFlow" value="0.55"/>
  <PARAM id="waterWalk" value="0.3"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.85"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.7"/>
  <PARAM id="drive" value="0.45"/>
  <Scale rootNote="4" scaleType="3" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="3" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int STILLPOND_xmlSize = (int) sizeof (STILLPOND_xml) - 1;

const char HEATHAZE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState>
  <PARAM id="master" value="-1.2"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0"/>
  <PARAM id="insectLvl" value="0.4"/>
  <PARAM id="waterLvl" value="0.15"/>
  <PARAM id="horizonLvl" value="0.5"/>
  <PARAM id="windStorm" value="0.45"/>
  <PARAM id="windBright" value="0"/>
  <PARAM id="windVowel" value="0.7"/>
  <PARAM id="windHowl" value="0.65"/>
  <PARAM id="rainCell" value="0.1"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.45"/>
  <PARAM id="bugEager" value="0.35"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.75"/>
  <PARAM id="waterFlow" value="0.3"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.667"/>
  <PARAM id="waterRing" value="0.3"/>
  <PARAM id="passRate" value="0.55"/>
  <PARAM id="passNear" value="0.6"/>
  <PARAM id="space" value="0.4"/>
  <PARAM id="drive" value="0.55"/>
  <Scale rootNote="0" scaleType="5" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="0" scaleType="5" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int HEATHAZE_xmlSize = (int) sizeof (HEATHAZE_xml) - 1;

const char KELPFOREST_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="3"/>
  <PARAM id="windLvl" value="0.45"/>
  <PARAM id="rainLvl" value="0.45"/>
  <PARAM id="insectLvl" value="0.95"/>
  <PARAM id="waterLvl" value="0.7"/>
  <PARAM id="horizonLvl" value="0.35"/>
  <PARAM id="windStorm" value="0.35"/>
  <PARAM id="windBright" value="0.35"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.4"/>
  <PARAM id="rainCell" value="0.35"/>
  <PARAM id="rainReg" value="0.65"/>
  <PARAM id="rainPlop" value="0.08"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.65"/>
  <PARAM id="bugEager" value="0.55"/>
  <PARAM id="bugTrill" value="0.625"/>
  <PARAM id="bugPace" value="0.4"/>
  <PARAM id="waterFlow" value="0.45"/>
  <PARAM id="waterWalk" value="0.4"/>
  <PARAM id="waterOct" value="0.666"/>
  <PARAM id="waterRing" value="0.7"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="3" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="3" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int KELPFOREST_xmlSize = (int) sizeof (KELPFOREST_xml) - 1;

const char THETRENCH_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="5.5"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.5"/>
  <PARAM id="insectLvl" value="0.25"/>
  <PARAM id="waterLvl" value="0.8"/>
  <PARAM id="horizonLvl" value="0.9"/>
  <PARAM id="windStorm" value="0.25"/>
  <PARAM id="windBright" value="0.15"/>
  <PARAM id="windVowel" value="0.1"/>
  <PARAM id="windHowl" value="0.85"/>
  <PARAM id="rainCell" value="0.15"/>
  <PARAM id="rainReg" value="0.2"/>
  <PARAM id="rainPlop" value="0.6"/>
  <PARAM id="rainPlopPitch" value="0.25"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.2"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.3"/>
  <PARAM id="waterFlow" value="0.3"/>
  <PARAM id="waterWalk" value="0.2"/>
  <PARAM id="waterOct" value="0"/>
  <PARAM id="waterRing" value="0.95"/>
  <PARAM id="passRate" value="0.6"/>
  <PARAM id="passNear" value="0.3"/>
  <PARAM id="space" value="0.9"/>
  <PARAM id="drive" value="0.4"/>
  <Scale rootNote="0" scaleType="4" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="0" scaleType="4" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int THETRENCH_xmlSize = (int) sizeof (THETRENCH_xml) - 1;

const char OPENOCEAN_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="-3.5"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="0.4"/>
  <PARAM id="waterLvl" value="0.45"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.65"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.5"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.55"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.4"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.75"/>
  <PARAM id="bugPace" value="0.35"/>
  <PARAM id="waterFlow" value="0.4"/>
  <PARAM id="waterWalk" value="0.35"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.6"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="0.35"/>
  <PARAM id="space" value="0.8"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="8" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="8" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int OPENOCEAN_xmlSize = (int) sizeof (OPENOCEAN_xml) - 1;

const char HARBOUR_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="4.5"/>
  <PARAM id="windLvl" value="0.3"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.6"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.45"/>
  <PARAM id="windBright" value="0.6"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.2"/>
  <PARAM id="rainCell" value="0.4"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.6"/>
  <PARAM id="bugEager" value="0.6"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.7"/>
  <PARAM id="waterWalk" value="0.75"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.45"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="0.85"/>
  <PARAM id="space" value="0.45"/>
  <PARAM id="drive" value="0.55"/>
  <Scale rootNote="9" scaleType="6" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="6" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int HARBOUR_xmlSize = (int) sizeof (HARBOUR_xml) - 1;

const char BUBBLECURTAIN_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="-2.5"/>
  <PARAM id="windLvl" value="0.5"/>
  <PARAM id="rainLvl" value="1"/>
  <PARAM id="insectLvl" value="0.25"/>
  <PARAM id="waterLvl" value="0.35"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.4"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.95"/>
  <PARAM id="rainReg" value="0.6"/>
  <PARAM id="rainPlop" value="0.35"/>
  <PARAM id="rainPlopPitch" value="0.45"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.35"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.55"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="8" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="8" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int BUBBLECURTAIN_xmlSize = (int) sizeof (BUBBLECURTAIN_xml) - 1;

const char REEF_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="deep">
  <PARAM id="master" value="6.5"/>
  <PARAM id="windLvl" value="0.18"/>
  <PARAM id="rainLvl" value="0.35"/>
  <PARAM id="insectLvl" value="1"/>
  <PARAM id="waterLvl" value="0.6"/>
  <PARAM id="horizonLvl" value="0.25"/>
  <PARAM id="windStorm" value="0.3"/>
  <PARAM id="windBright" value="0.7"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.75"/>
  <PARAM id="rainPlop" value="0.05"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.85"/>
  <PARAM id="bugEager" value="0.8"/>
  <PARAM id="bugTrill" value="0.125"/>
  <PARAM id="bugPace" value="0.7"/>
  <PARAM id="waterFlow" value="0.55"/>
  <PARAM id="waterWalk" value="0.6"/>
  <PARAM id="waterOct" value="0.666"/>
  <PARAM id="waterRing" value="0.4"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.55"/>
  <Scale rootNote="5" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="5" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int REEF_xmlSize = (int) sizeof (REEF_xml) - 1;

const char DRIPSTONE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="cave">
  <PARAM id="master" value="3"/>
  <PARAM id="windLvl" value="0.4"/>
  <PARAM id="rainLvl" value="1"/>
  <PARAM id="insectLvl" value="0.15"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.3"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.45"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.6"/>
  <PARAM id="rainPlop" value="0.15"/>
  <PARAM id="rainPlopPitch" value="0.45"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.3"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.35"/>
  <PARAM id="waterWalk" value="0.4"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.7"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int DRIPSTONE_xmlSize = (int) sizeof (DRIPSTONE_xml) - 1;

const char BATCOLONY_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="cave">
  <PARAM id="master" value="4"/>
  <PARAM id="windLvl" value="0.45"/>
  <PARAM id="rainLvl" value="0.35"/>
  <PARAM id="insectLvl" value="1"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.25"/>
  <PARAM id="windStorm" value="0.35"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.9"/>
  <PARAM id="bugEager" value="0.8"/>
  <PARAM id="bugTrill" value="0.5"/>
  <PARAM id="bugPace" value="0.6"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.55"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="4" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="4" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int BATCOLONY_xmlSize = (int) sizeof (BATCOLONY_xml) - 1;

const char UNDERGROUNDRIVER_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="cave">
  <PARAM id="master" value="2.5"/>
  <PARAM id="windLvl" value="0.5"/>
  <PARAM id="rainLvl" value="0.45"/>
  <PARAM id="insectLvl" value="0.2"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.35"/>
  <PARAM id="windStorm" value="0.4"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.35"/>
  <PARAM id="rainReg" value="0.55"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.75"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="3" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="3" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int UNDERGROUNDRIVER_xmlSize = (int) sizeof (UNDERGROUNDRIVER_xml) - 1;

const char THEPASSAGE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="cave">
  <PARAM id="master" value="0"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.15"/>
  <PARAM id="waterLvl" value="0.25"/>
  <PARAM id="horizonLvl" value="0.4"/>
  <PARAM id="windStorm" value="0.7"/>
  <PARAM id="windBright" value="0.55"/>
  <PARAM id="windVowel" value="0.5"/>
  <PARAM id="windHowl" value="0.8"/>
  <PARAM id="rainCell" value="0.2"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.5"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="0" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="0" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int THEPASSAGE_xmlSize = (int) sizeof (THEPASSAGE_xml) - 1;

const char DEEPTIME_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="cave">
  <PARAM id="master" value="0"/>
  <PARAM id="windLvl" value="0.22"/>
  <PARAM id="rainLvl" value="0.7"/>
  <PARAM id="insectLvl" value="0.05"/>
  <PARAM id="waterLvl" value="0.7"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.2"/>
  <PARAM id="windBright" value="0.1"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.9"/>
  <PARAM id="rainCell" value="0.2"/>
  <PARAM id="rainReg" value="0.15"/>
  <PARAM id="rainPlop" value="0.6"/>
  <PARAM id="rainPlopPitch" value="0.2"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.25"/>
  <PARAM id="waterWalk" value="0.25"/>
  <PARAM id="waterOct" value="0"/>
  <PARAM id="waterRing" value="0.85"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="0.6"/>
  <PARAM id="space" value="0.9"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="5" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="5" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int DEEPTIME_xmlSize = (int) sizeof (DEEPTIME_xml) - 1;

const char FIRESIDE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="hearth">
  <PARAM id="master" value="3"/>
  <PARAM id="windLvl" value="0.55"/>
  <PARAM id="rainLvl" value="0.5"/>
  <PARAM id="insectLvl" value="0.7"/>
  <PARAM id="waterLvl" value="0.35"/>
  <PARAM id="horizonLvl" value="0.4"/>
  <PARAM id="windStorm" value="0.35"/>
  <PARAM id="windBright" value="0.4"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.4"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.15"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.65"/>
  <PARAM id="bugEager" value="0.6"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.4"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="5" scaleType="1" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="5" scaleType="1" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int FIRESIDE_xmlSize = (int) sizeof (FIRESIDE_xml) - 1;

const char EMBERGLOW_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="hearth">
  <PARAM id="master" value="5"/>
  <PARAM id="windLvl" value="0.45"/>
  <PARAM id="rainLvl" value="0.9"/>
  <PARAM id="insectLvl" value="0.75"/>
  <PARAM id="waterLvl" value="0"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="0.25"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.6"/>
  <PARAM id="rainReg" value="0.35"/>
  <PARAM id="rainPlop" value="0.3"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.7"/>
  <PARAM id="bugEager" value="0.6"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.45"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int EMBERGLOW_xmlSize = (int) sizeof (EMBERGLOW_xml) - 1;

const char STORMOUTSIDE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="hearth">
  <PARAM id="master" value="-1"/>
  <PARAM id="windLvl" value="0.5"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.1"/>
  <PARAM id="waterLvl" value="0"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.9"/>
  <PARAM id="windBright" value="0.1"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.75"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="1"/>
  <PARAM id="space" value="0.5"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int STORMOUTSIDE_xmlSize = (int) sizeof (STORMOUTSIDE_xml) - 1;

const char KETTLEON_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="hearth">
  <PARAM id="master" value="2"/>
  <PARAM id="windLvl" value="0.25"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.3"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.3"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.4"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.8"/>
  <PARAM id="waterWalk" value="0.6"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.85"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.45"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="6" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="6" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int KETTLEON_xmlSize = (int) sizeof (KETTLEON_xml) - 1;

const char BLAZE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="hearth">
  <PARAM id="master" value="-3"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="1"/>
  <PARAM id="insectLvl" value="0.1"/>
  <PARAM id="waterLvl" value="0.2"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.85"/>
  <PARAM id="windBright" value="0.9"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.5"/>
  <PARAM id="rainCell" value="0.9"/>
  <PARAM id="rainReg" value="0.6"/>
  <PARAM id="rainPlop" value="0.5"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.4"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="3" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="3" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int BLAZE_xmlSize = (int) sizeof (BLAZE_xml) - 1;

const char FROZENLAKE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="ice">
  <PARAM id="master" value="5"/>
  <PARAM id="windLvl" value="0.25"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="0.2"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="0.25"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.3"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.6"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.6"/>
  <PARAM id="waterWalk" value="0.6"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int FROZENLAKE_xmlSize = (int) sizeof (FROZENLAKE_xml) - 1;

const char WOLFNIGHT_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="ice">
  <PARAM id="master" value="4"/>
  <PARAM id="windLvl" value="0.5"/>
  <PARAM id="rainLvl" value="0.2"/>
  <PARAM id="insectLvl" value="1"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.4"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.25"/>
  <PARAM id="rainCell" value="0.2"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.9"/>
  <PARAM id="bugEager" value="0.7"/>
  <PARAM id="bugTrill" value="0.625"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.65"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="4" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="4" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int WOLFNIGHT_xmlSize = (int) sizeof (WOLFNIGHT_xml) - 1;

const char WHITEOUT_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="ice">
  <PARAM id="master" value="-3"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="0.1"/>
  <PARAM id="waterLvl" value="0.2"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.95"/>
  <PARAM id="windBright" value="0.9"/>
  <PARAM id="windVowel" value="0.5"/>
  <PARAM id="windHowl" value="0.8"/>
  <PARAM id="rainCell" value="0.4"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.2"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.55"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int WHITEOUT_xmlSize = (int) sizeof (WHITEOUT_xml) - 1;

const char ICICLES_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="ice">
  <PARAM id="master" value="12"/>
  <PARAM id="windLvl" value="0.35"/>
  <PARAM id="rainLvl" value="1"/>
  <PARAM id="insectLvl" value="0.15"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.25"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.6"/>
  <PARAM id="rainReg" value="0.75"/>
  <PARAM id="rainPlop" value="0.08"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="0" scaleType="5" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="0" scaleType="5" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int ICICLES_xmlSize = (int) sizeof (ICICLES_xml) - 1;

const char ICESHEET_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="ice">
  <PARAM id="master" value="5"/>
  <PARAM id="windLvl" value="0.55"/>
  <PARAM id="rainLvl" value="0.2"/>
  <PARAM id="insectLvl" value="0.1"/>
  <PARAM id="waterLvl" value="0.15"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.5"/>
  <PARAM id="windBright" value="0.4"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.3"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="0.9"/>
  <PARAM id="space" value="0.6"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="8" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="8" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int ICESHEET_xmlSize = (int) sizeof (ICESHEET_xml) - 1;

const char NATURALRADIO_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="radio">
  <PARAM id="master" value="-1"/>
  <PARAM id="windLvl" value="0.75"/>
  <PARAM id="rainLvl" value="0.8"/>
  <PARAM id="insectLvl" value="0.5"/>
  <PARAM id="waterLvl" value="0.2"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="0.85"/>
  <PARAM id="windBright" value="0.6"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.3"/>
  <PARAM id="rainCell" value="0.7"/>
  <PARAM id="rainReg" value="0.55"/>
  <PARAM id="rainPlop" value="0.1"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.5"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.3"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="2" scaleType="15" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="2" scaleType="15" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int NATURALRADIO_xmlSize = (int) sizeof (NATURALRADIO_xml) - 1;

const char DAWNCHORUS_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="radio">
  <PARAM id="master" value="8"/>
  <PARAM id="windLvl" value="0.3"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="1"/>
  <PARAM id="waterLvl" value="0.2"/>
  <PARAM id="horizonLvl" value="0.2"/>
  <PARAM id="windStorm" value="0.3"/>
  <PARAM id="windBright" value="0.3"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.85"/>
  <PARAM id="bugEager" value="0.7"/>
  <PARAM id="bugTrill" value="0"/>
  <PARAM id="bugPace" value="0.6"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.3"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="4" scaleType="8" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="4" scaleType="8" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int DAWNCHORUS_xmlSize = (int) sizeof (DAWNCHORUS_xml) - 1;

const char NUMBERSSTATION_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="radio">
  <PARAM id="master" value="8"/>
  <PARAM id="windLvl" value="0.3"/>
  <PARAM id="rainLvl" value="0.2"/>
  <PARAM id="insectLvl" value="0.6"/>
  <PARAM id="waterLvl" value="1"/>
  <PARAM id="horizonLvl" value="0.4"/>
  <PARAM id="windStorm" value="0.35"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.4"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.5"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.7"/>
  <PARAM id="waterWalk" value="0.7"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.4"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.3"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="9" scaleType="2" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="9" scaleType="2" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int NUMBERSSTATION_xmlSize = (int) sizeof (NUMBERSSTATION_xml) - 1;

const char SHORTWAVE_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="radio">
  <PARAM id="master" value="-1"/>
  <PARAM id="windLvl" value="1"/>
  <PARAM id="rainLvl" value="0.3"/>
  <PARAM id="insectLvl" value="0.3"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="0.3"/>
  <PARAM id="windStorm" value="0.5"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.6"/>
  <PARAM id="windHowl" value="0.85"/>
  <PARAM id="rainCell" value="0.3"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.375"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.5"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="0.3"/>
  <PARAM id="passNear" value="0.5"/>
  <PARAM id="space" value="0.3"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="0" scaleType="1" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="0" scaleType="1" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int SHORTWAVE_xmlSize = (int) sizeof (SHORTWAVE_xml) - 1;

const char SATELLITEPASS_xml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>

<HalcyraState world="radio">
  <PARAM id="master" value="10"/>
  <PARAM id="windLvl" value="0.3"/>
  <PARAM id="rainLvl" value="0.25"/>
  <PARAM id="insectLvl" value="0.2"/>
  <PARAM id="waterLvl" value="0.3"/>
  <PARAM id="horizonLvl" value="1"/>
  <PARAM id="windStorm" value="0.3"/>
  <PARAM id="windBright" value="0.5"/>
  <PARAM id="windVowel" value="0.22"/>
  <PARAM id="windHowl" value="0.333"/>
  <PARAM id="rainCell" value="0.25"/>
  <PARAM id="rainReg" value="0.5"/>
  <PARAM id="rainPlop" value="0.12"/>
  <PARAM id="rainPlopPitch" value="0.5"/>
  <PARAM id="bugChorus" value="0.3"/>
  <PARAM id="bugEager" value="0.5"/>
  <PARAM id="bugTrill" value="0.25"/>
  <PARAM id="bugPace" value="0.5"/>
  <PARAM id="waterFlow" value="0.35"/>
  <PARAM id="waterWalk" value="0.5"/>
  <PARAM id="waterOct" value="0.333"/>
  <PARAM id="waterRing" value="0.5"/>
  <PARAM id="passRate" value="1"/>
  <PARAM id="passNear" value="0.8"/>
  <PARAM id="space" value="0.3"/>
  <PARAM id="drive" value="0.5"/>
  <Scale rootNote="7" scaleType="5" seqEnabled="1" systemIndex="0">
    <ScaleSequencer>
      <Segment rootNote="7" scaleType="5" lengthBars="4"/>
    </ScaleSequencer>
  </Scale>
</HalcyraState>
)xml";
const int SATELLITEPASS_xmlSize = (int) sizeof (SATELLITEPASS_xml) - 1;

} // namespace HalcyraPresets

namespace core
{
const ShippedPreset* shippedPresets() noexcept
{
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
    return rows;
}
} // namespace core
