/*
 * Tests the processor's saved state block end to end. The tests check its layout (the "VC2!"
 * magic, a little-endian 32-bit text length, single-line XML text and a final zero byte),
 * byte-exact round trips through a fresh processor, and refusal of damaged blocks without any
 * change. They also cover tolerance of blocks with fewer or extra parameters, agreement between
 * the own XML check and libxml2, and that host preset blocks match the preset box. richBlock
 * builds the shared input by editing a saved block's text and restoring it, and tests construct
 * SeededRolls before calling it so its contents repeat from run to run.
 */
#include "core/StateBlock.h"
#include "core/StateTestHelpers.h"
#include "params/Presets.h"

#include "util/XmlCheck.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <random>

using namespace statetest;

namespace
{
// A pattern with a value in every slot, so a byte lost anywhere shows.
drv::DnaPattern testGroove()
{
    drv::DnaPattern g;
    for (int i = 0; i < 16; ++i)
    {
        // Every slot differs, e.g. i = 0 gives offset −0.4, velocity 0 and ghost 0.5, while i = 15
        // gives 0.35, 1 and 0.5; ghost is non-zero only where i is a multiple of 3.
        g.offset[i] = 0.05f * static_cast<float> (i - 8);
        g.velocity[i] = static_cast<float> (i) / 15.0f;
        g.ghost[i] = i % 3 == 0 ? 0.5f : 0.0f;
    }
    return g;
}

std::string grooveText (const void* data, size_t size)
{
    // The pattern's raw bytes go through the framework's base64 form, which starts with the byte
    // count and a dot, so a full pattern reads "192." and one byte less reads "191.".
    return juce::MemoryBlock (data, size).toBase64Encoding().toStdString();
}

// A block from a processor with everything non-default: randomised values,
// a feed and a custom groove (which only a restore can set).
juce::MemoryBlock richBlock()
{
    DravelProcessor p;
    // Preset 13 gives the block a preset attribute other than the fresh default of 0, which the
    // malformed cases edit by its exact text.
    p.applyPreset (13);
    p.slumpa ("allt");
    setReal (p, "mix", 0.3f);
    setReal (p, "ut", -6.5f);
    const auto groove = testGroove();
    // Swaps the empty feed attribute for three paths joined by line-feed character references (one
    // holding a space) and appends the groove attribute, which no other call in these tests sets.
    auto xml = replaced (xmlOf (save (p)), "matningsfiler=\"\"",
                         "matningsfiler=\"/loops/a.wav&#10;/loops/b c.wav&#10;/loops/&#229;.wav\" egen=\""
                             + grooveText (&groove, sizeof (groove)) + "\"");
    const auto edited = wrap (xml);
    // Restoring and saving again, rather than returning the edited text, makes the result exactly
    // what the processor writes.
    EXPECT_TRUE (p.restoreState (edited.getData(), static_cast<int> (edited.getSize())));
    return save (p);
}
} // namespace

TEST (State, FreshProcessorWritesTheFrameworkWrapperAroundPresetZero)
{
    DravelProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The smallest possible block is 8 header bytes plus the final zero; 9 more proves there is
    // text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length excludes header and terminator, e.g. a 1000-byte block must declare 991.
    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t> (bytes[7]) << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlOf (block);
    // The processor writes the XML on one line with no embedded zero, which xmlOf and wrap rely
    // on.
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    // rfind at position 0 is a starts-with check, fixing the declaration, root tag and attribute
    // order exactly.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DRAVEL preset=\"0\" matningsfiler=\"\">", 0), 0u);
    EXPECT_EQ (text.find ("egen="), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 37);
    for (const auto& [id, value] : drv::presets()[0].values)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), value) << id;
    }
    // The stored float 0.6 is written at full double precision, so it reads back as the same
    // float.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "kanslighet")->getDoubleAttribute ("value"), 0.6000000238418579);
}

TEST (State, FeedPathsAreJoinedByLineFeedsAndRestored)
{
    DravelProcessor p;
    setFeedFiles (p, { "/m/one.wav", "/m/two.wav", "/m/three.wav" });
    const auto block = save (p);
    // Feed paths are stored as one attribute, with line feeds separating the paths in the parsed
    // value.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (xmlOf (block).c_str()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("matningsfiler"), "/m/one.wav\n/m/two.wav\n/m/three.wav");

    DravelProcessor q;
    // setStateInformation reports no result, so the restored feed list is what proves the paths
    // came back.
    q.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (q.feedStatus().files, p.feedStatus().files);
}

TEST (State, RoundTripThroughAFreshProcessorGivesTheSameBytes)
{
    const SeededRolls rolls (27);
    const auto block = richBlock();
    const auto text = xmlOf (block);
    // The groove must survive with its full 192-byte count, and the feed paths with their line
    // feeds written as references.
    EXPECT_NE (text.find ("egen=\"192."), std::string::npos);
    EXPECT_NE (text.find ("matningsfiler=\"/loops/a.wav&#10;/loops/b c.wav&#10;/loops/"), std::string::npos);
    // Attribute order is fixed: preset, then feed paths, then groove.
    EXPECT_LT (text.find ("preset="), text.find ("matningsfiler="));
    EXPECT_LT (text.find ("matningsfiler="), text.find ("egen="));

    DravelProcessor fresh;
    EXPECT_TRUE (fresh.restoreState (block.getData(), static_cast<int> (block.getSize())));
    // The restored processor writes the identical bytes, so nothing is lost or reformatted in a
    // round trip.
    EXPECT_EQ (save (fresh), block);
    EXPECT_EQ (fresh.presetIndex(), 13);
    EXPECT_EQ (fresh.feedStatus().files.size(), 3);
    EXPECT_FLOAT_EQ (real (fresh, "mix"), 0.3f);
    EXPECT_FLOAT_EQ (real (fresh, "ut"), -6.5f);
    // The product's attributes live only in the saved copy.
    EXPECT_FALSE (fresh.parameterTree().state.hasProperty ("preset"));
    EXPECT_FALSE (fresh.parameterTree().state.hasProperty ("egen"));
}

TEST (State, AnyParameterValuesRoundTripExactly)
{
    // Normalising and back is not exact for every range (0 … 1.2, stepped
    // ranges), so values set anywhere must still save, restore and save alike.
    juce::Random random (1234);
    for (int round = 0; round < 25; ++round)
    {
        DravelProcessor p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        const auto block = save (p);
        DravelProcessor fresh;
        ASSERT_TRUE (fresh.restoreState (block.getData(), static_cast<int> (block.getSize())));
        // Byte equality of the second save proves no value drifts through normalising.
        ASSERT_EQ (save (fresh), block) << "round " << round;
    }
}

TEST (State, MalformedBlocksChangeNothing)
{
    const SeededRolls rolls (27);
    const auto good = richBlock();
    const auto text = xmlOf (good);
    const auto groove = testGroove();
    // One byte short of a whole pattern, so its encoded count reads 191.
    const std::string shortGroove = grooveText (&groove, sizeof (groove) - 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    auto withLength = [&] (int delta) {
        auto b = good;
        // Adds delta to the declared length in bytes 4–7 while the text stays as it was.
        static_cast<uint32_t*> (b.getData())[1] += static_cast<uint32_t> (delta);
        return b;
    };
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (good.getData(), size); };
    // The EXPECT_NE guards that the search text was found; otherwise replaced returns the text
    // unchanged and the case would be a valid block.
    auto edited = [&] (const std::string& from, const std::string& to) {
        const auto changed = replaced (text, from, to);
        EXPECT_NE (changed, text) << from;
        return wrap (changed);
    };
    const auto egenAt = text.find ("egen=\"");
    // Takes the groove value between its quotes; the offset 6 skips the attribute name, equals
    // sign and quote.
    const auto egenValue = text.substr (egenAt + 6, text.find ('"', egenAt + 6) - egenAt - 6);
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'W';
    std::string nestedOpen, nestedClose;
    // 30000 opening tags followed by as many closing ones form a single well-nested chain inserted
    // before the first parameter.
    for (int i = 0; i < 30000; ++i)
    {
        nestedOpen += "<deep>";
        nestedClose += "</deep>";
    }
    nestedOpen = nestedOpen + nestedClose;
    auto noZero = good;
    // Keeps the length right but replaces the final zero with a space.
    static_cast<char*> (noZero.getData())[good.getSize() - 1] = ' ';

    // Each case must be refused, whether it damages the wrapper, the XML, a value's range or form,
    // the preset attribute or the groove's count, characters or size.
    const Case cases[] {
        { "empty", {} },
        { "header only", truncated (8) },
        { "cut by one byte", truncated (good.getSize() - 1) },
        { "cut in half", truncated (good.getSize() / 2) },
        { "wrong magic", badMagic },
        { "length one too long", withLength (1) },
        { "length one too short", withLength (-1) },
        { "no final zero", noZero },
        { "closing tag cut short", wrap (text.substr (0, text.size() - 4)) },
        { "unmatched quote", edited ("preset=\"13\"", "preset=\"13") },
        { "unmatched tags", edited ("</DRAVEL>", "</PARAM>") },
        { "not XML at all", wrap ("hello") },
        { "wrong root tag", edited ("<DRAVEL ", "<SKOLM ") },
        { "value above range", edited ("id=\"dravel\" value=\"", "id=\"dravel\" value=\"7") },
        { "negative value", edited ("id=\"mangd\" value=\"", "id=\"mangd\" value=\"-") },
        { "non-numeric value", edited ("id=\"svang\" value=\"", "id=\"svang\" value=\"x") },
        { "trailing junk in value", edited ("id=\"svang\" value=\"", "id=\"svang\" value=\"0.5q\" old=\"") },
        { "nan value", edited ("id=\"rum\" value=\"", "id=\"rum\" value=\"nan\" old=\"") },
        { "choice past its end", edited ("id=\"tonart\" value=\"", "id=\"tonart\" value=\"9") },
        { "duplicate parameter", edited ("<PARAM ", "<PARAM id=\"mix\" value=\"0.1\"/><PARAM ") },
        { "preset 48", edited ("preset=\"13\"", "preset=\"48\"") },
        { "preset -2", edited ("preset=\"13\"", "preset=\"-2\"") },
        { "preset not a number", edited ("preset=\"13\"", "preset=\"abc\"") },
        { "preset not whole", edited ("preset=\"13\"", "preset=\"1.5\"") },
        { "preset flag neither 0 nor 1", edited ("preset=\"13\"", "preset=\"13\" forval=\"ja\"") },
        { "groove of 191 bytes", edited (egenValue, shortGroove) },
        { "groove with a huge count", edited (egenValue, "2000000000." + egenValue.substr (4)) },
        { "groove with foreign characters", edited (egenValue, egenValue.substr (0, 10) + "!" + egenValue.substr (11)) },
        { "groove of NaNs", edited (egenValue, "192." + std::string (256, '+')) },
        { "zero byte inside the text", edited ("<PARAM ", std::string ("<PARAM \0", 8)) },
        { "invalid UTF-8", edited ("/loops/", "/loops/\xff\xfe") },
        // The framework's parser drops every attribute and child after a broken
        // quote yet still finds the root's closing tag.
        { "broken quote", edited ("preset=\"13\"", "preset=b13\"") },
        { "nested 30000 deep", edited ("<PARAM ", nestedOpen + "<PARAM ") },
    };

    for (const auto& c : cases)
    {
        DravelProcessor p;
        // Each case starts from a state unlike the block's (preset 40, mix 0.7, another feed), so
        // a partial restore would show in the comparison.
        p.applyPreset (40);
        setReal (p, "mix", 0.7f);
        setFeedFiles (p, { "/keep/me.wav" });
        const auto before = save (p);
        EXPECT_FALSE (p.restoreState (c.block.getData(), static_cast<int> (c.block.getSize()))) << c.what;
        // Refusal is all or nothing: the state saves to the same bytes as before the attempt.
        EXPECT_EQ (save (p), before) << c.what;
    }
}

TEST (State, OlderOrNewerBlocksRestoreWhatTheyCanAndDefaultTheRest)
{
    // An older version knew fewer parameters and no attributes; a newer one
    // adds parameters, children and attributes this version ignores.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DRAVEL future=\"1\">"
                             "<PARAM id=\"dravel\" value=\"0.25\"/>"
                             "<PARAM id=\"dna\" value=\"5.0\"/>"
                             "<PARAM id=\"slingakanal\" value=\"3.0\"/>"
                             "<PARAM id=\"sidokedja\" value=\"42.0\"/>"
                             "<PARAM id=\"rum\"/>"
                             "<MIDI map=\"none\"/>"
                             "</DRAVEL>";
    const auto block = wrap (text);

    DravelProcessor p;
    setFeedFiles (p, { "/old/feed.wav" });
    setReal (p, "mix", 0.3f);
    // A block with unknown attributes, elements and parameter ids is still accepted.
    EXPECT_TRUE (p.restoreState (block.getData(), static_cast<int> (block.getSize())));

    EXPECT_FLOAT_EQ (real (p, "dravel"), 0.25f);
    EXPECT_FLOAT_EQ (real (p, "dna"), 5.0f);
    EXPECT_FLOAT_EQ (real (p, "slingakanal"), 3.0f);
    // Parameters the block leaves out, or lists without a value, take their defaults instead of
    // keeping the previous value, so mix returns to 1.0 from 0.3.
    EXPECT_FLOAT_EQ (real (p, "mix"), 1.0f);
    EXPECT_FLOAT_EQ (real (p, "rum"), 0.25f);
    EXPECT_FLOAT_EQ (real (p, "svang"), 0.8f);
    // No preset attribute gives index −1, and no feed attribute clears the feed list.
    EXPECT_EQ (p.presetIndex(), -1);
    EXPECT_TRUE (p.feedStatus().files.isEmpty());

    const auto saved = juce::parseXML (juce::String::fromUTF8 (xmlOf (save (p)).c_str()));
    ASSERT_NE (saved, nullptr);
    // Saving writes only this version's 37 parameters and no foreign attributes, so unknown data
    // is not carried on.
    EXPECT_EQ (saved->getNumChildElements(), 37);
    EXPECT_EQ (saved->getChildByAttribute ("id", "sidokedja"), nullptr);
    EXPECT_FALSE (saved->hasAttribute ("future"));
}

// One-byte and one-bit damage anywhere in a saved block: whatever an
// independent strict parser finds not well-formed is refused whole and
// changes nothing, and the own check agrees with that parser on every text
// (beyond it, the own check refuses instructions inside the root, which one
// damaged byte cannot make).
TEST (State, DamagedTextIsRefusedWheneverItIsNotWellFormedXml)
{
    const SeededRolls rolls (27);
    const auto good = richBlock();
    const auto text = xmlOf (good);
    DravelProcessor p;
    ASSERT_TRUE (p.restoreState (good.getData(), static_cast<int> (good.getSize())));
    const auto before = save (p);

    std::mt19937 random (13);
    int broken = 0;
    for (int round = 0; round < 1000; ++round)
    {
        auto damaged = text;
        // Even rounds flip one bit at a random place; odd rounds put in one character from the
        // list, where index 15 is the literal's terminator and yields a zero byte.
        const auto at = random() % damaged.size();
        if (round % 2 == 0)
            damaged[at] = static_cast<char> (damaged[at] ^ (1 << (random() % 8)));
        else
            damaged[at] = "<>/=\"' &;!?-x0#"[random() % 16];
        // Unchanged texts, invalid UTF-8 and zero bytes are skipped because the malformed-block
        // test covers those cases.
        if (damaged == text || ! juce::CharPointer_UTF8::isValidString (damaged.data(), static_cast<int> (damaged.size()))
            || damaged.find ('\0') != std::string::npos)
            continue;

        // libxml2 acts as the independent reference; a null document means the text is not
        // well-formed.
        xmlDocPtr doc = xmlReadMemory (damaged.data(), static_cast<int> (damaged.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
        const bool wellFormed = doc != nullptr;
        xmlFreeDoc (doc);
        EXPECT_EQ (drv::isWellFormedXml (damaged, 32), wellFormed)
            << "round " << round << ": …" << damaged.substr (at < 40 ? 0 : at - 40, 80) << "…";
        if (wellFormed)
        {
            // It may be taken (a digit changed); start the next round from the original.
            const auto block = wrap (damaged);
            // The result is ignored since a well-formed change may be accepted; restoring the good
            // block afterwards resets the state that the next rounds compare against.
            p.restoreState (block.getData(), static_cast<int> (block.getSize()));
            ASSERT_TRUE (p.restoreState (good.getData(), static_cast<int> (good.getSize())));
            continue;
        }

        ++broken;
        const auto block = wrap (damaged);
        EXPECT_FALSE (p.restoreState (block.getData(), static_cast<int> (block.getSize()))) << "round " << round;
        EXPECT_EQ (save (p), before) << "round " << round;
    }
    // Over 200 of the 1000 rounds must reach the refusal path, so the check is not vacuous.
    EXPECT_GT (broken, 200); // the damage did break the text often
}

// Hosts restore a preset as a whole state. The preset block must give exactly
// what DRAVEL's preset box gives: the preset's values and index, the defaults
// for the rest, and level, mix, loop bus, recorder, freeze, the feed mixer's
// settings, the feed and the custom groove as they were.
TEST (State, PresetBlocksSetWhatThePresetBoxSetsAndKeepTheRest)
{
    const SeededRolls rolls (27);
    const auto rich = richBlock();
    DravelProcessor box, host;
    // Every preset runs from the same rich state on both processors.
    for (int i = 0; i < drv::numPresets; ++i)
    {
        for (auto* p : { &box, &host })
        {
            ASSERT_TRUE (p->restoreState (rich.getData(), static_cast<int> (rich.getSize())));
            // Waits for the feed loader on both sides so the feed status is settled before
            // comparing.
            p->waitForFeedLoad (30000);
        }
        box.applyPreset (i);
        const auto block = drv::presetStateBlock (i);
        ASSERT_TRUE (host.restoreState (block.getData(), static_cast<int> (block.getSize()))) << i;

        EXPECT_EQ (host.presetIndex(), i);
        for (int k = 0; k < box.getParameters().size(); ++k)
            EXPECT_EQ (host.getParameters()[k]->getValue(), box.getParameters()[k]->getValue())
                << drv::presets()[static_cast<size_t> (i)].name << ": " << box.getParameters()[k]->getName (32);
        // The whole saved text must match, which also covers the preset index, feed and groove
        // kept from the rich state.
        EXPECT_EQ (xmlOf (save (host)), xmlOf (save (box))) << i;
    }
}
