#pragma once
// Every parameter's identifier and every section of the editor, spelt once:
// the parameter table, the editor's cards and the dice read these names, so a
// typo is a compile error rather than a control bound to nothing.

namespace drv
{
// A section of the editor, as hosts group the parameters on it: the card's
// title is the group's name, and the id names the group the card's die rolls.
struct ParamSection
{
    const char* id;
    const char* name; // UTF-8, Swedish; the editor translates it when drawn
};

namespace section
{
inline constexpr ParamSection svang { "svang", "SV\xc3\x84NG" };
inline constexpr ParamSection andning { "andning", "ANDNING" };
inline constexpr ParamSection kast { "kast", "KAST" };
inline constexpr ParamSection rum { "rum", "RUM" };
inline constexpr ParamSection frost { "frost", "AVFROST" };
inline constexpr ParamSection slinga { "slinga", "SLINGA" };
// The GULD recorder's length has no control but belongs to the strip under the cards.
inline constexpr ParamSection guld { "guld", "GULD" };
inline constexpr ParamSection matning { "matning", "MATNING" };
} // namespace section

namespace ids
{
inline constexpr const char* dravel = "dravel";
inline constexpr const char* dna = "dna";
inline constexpr const char* svang = "svang";
inline constexpr const char* mangd = "mangd";
inline constexpr const char* stoka = "stoka";
inline constexpr const char* kanslighet = "kanslighet";
inline constexpr const char* band = "band";
inline constexpr const char* tonhojd = "tonhojd";
inline constexpr const char* tid = "tid";
inline constexpr const char* filter = "filter";
inline constexpr const char* fras = "fras";
inline constexpr const char* kast = "kast";
inline constexpr const char* kasttid = "kasttid";
inline constexpr const char* aterkoppling = "aterkoppling";
inline constexpr const char* kastmorker = "kastmorker";
inline constexpr const char* kastKlick = "kast_klick";
inline constexpr const char* kastTick = "kast_tick";
inline constexpr const char* kastRost = "kast_rost";
inline constexpr const char* kastTon = "kast_ton";
inline constexpr const char* kastBrus = "kast_brus";
// The throw switches in box order.
inline constexpr const char* kastBox[] { kastKlick, kastTick, kastRost, kastTon, kastBrus };
inline constexpr const char* rum = "rum";
inline constexpr const char* storlek = "storlek";
inline constexpr const char* rummorker = "rummorker";
inline constexpr const char* ackord = "ackord";
inline constexpr const char* tonart = "tonart";
inline constexpr const char* avfrost = "avfrost";
inline constexpr const char* frostlangd = "frostlangd";
inline constexpr const char* isbildning = "isbildning";
inline constexpr const char* slinga = "slinga";
inline constexpr const char* slingakanal = "slingakanal";
inline constexpr const char* mix = "mix";
inline constexpr const char* ut = "ut";
inline constexpr const char* guldmin = "guldmin";
inline constexpr const char* matning = "matning";
inline constexpr const char* byte = "byte";
inline constexpr const char* overgang = "overgang";
inline constexpr const char* variation = "variation";
} // namespace ids
} // namespace drv
