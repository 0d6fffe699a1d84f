#include "core/StateBlock.h"

#include "params/Presets.h"
#include "util/XmlCheck.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace drv
{
namespace
{
constexpr uint32_t magic = 0x21324356; // "VC2!"
// The block nests two levels deep; room for far more, and a stack that never notices.
constexpr int maxXmlDepth = 32;

uint32_t littleEndian32 (const unsigned char* p)
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
         | (static_cast<uint32_t> (p[3]) << 24);
}

// The XML text of a well-formed wrapper, or nothing. The length field must
// account for every byte between the header and the final zero.
std::optional<juce::String> unwrap (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 10)
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto n = static_cast<size_t> (sizeInBytes) - 9;
    if (littleEndian32 (bytes) != magic || littleEndian32 (bytes + 4) != n || bytes[8 + n] != 0)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    if (std::memchr (text, 0, n) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (n)))
        return std::nullopt;
    return juce::String::fromUTF8 (text, static_cast<int> (n));
}

// Locale-independent and strict: the whole text must be one finite number.
std::optional<double> parseNumber (const juce::String& text)
{
    const std::string s = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<int> parsePreset (const juce::String& text, int maxPreset)
{
    const auto v = parseNumber (text);
    if (! v || *v != std::floor (*v) || *v < -1.0 || *v > maxPreset)
        return std::nullopt;
    return static_cast<int> (*v);
}

// "egen" is the framework's own base64 text of exactly 192 bytes: "192." and
// 256 characters of its table. Checked before decoding, since the decoder
// trusts the count in front of the dot.
std::optional<DnaPattern> parseGroove (const juce::String& text)
{
    constexpr const char* table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto body = text.fromFirstOccurrenceOf (".", false, false);
    if (! text.startsWith ("192.") || body.length() != 256 || ! body.containsOnly (table))
        return std::nullopt;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text) || block.getSize() != sizeof (DnaPattern))
        return std::nullopt;
    DnaPattern pattern;
    std::memcpy (&pattern, block.getData(), sizeof (pattern));
    for (const auto* values : { pattern.offset, pattern.velocity, pattern.ghost })
        for (int i = 0; i < 16; ++i)
            if (! std::isfinite (values[i]))
                return std::nullopt;
    return pattern;
}

bool readParameters (const juce::XmlElement& root, SavedState& state)
{
    std::set<juce::String> seen;
    for (const auto* child : root.getChildWithTagNameIterator ("PARAM"))
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;
        const auto id = child->getStringAttribute ("id");
        const auto value = parseNumber (child->getStringAttribute ("value"));
        if (! value || ! seen.insert (id).second)
            return false;
        state.values.emplace_back (id, static_cast<float> (*value));
    }
    return true;
}
} // namespace

std::optional<SavedState> readStateBlock (const void* data, int sizeInBytes, const juce::String& rootType, int maxPreset)
{
    const auto text = unwrap (data, sizeInBytes);
    if (! text)
        return std::nullopt;
    // The framework's parser would take much of a damaged text anyway and
    // recurses once per level, so it sees only what a strict check passed.
    const auto utf8 = text->toStdString();
    if (! isWellFormedXml (utf8, maxXmlDepth))
        return std::nullopt;
    const auto root = juce::parseXML (*text);
    if (root == nullptr || ! root->hasTagName (rootType))
        return std::nullopt;

    SavedState state;
    if (! readParameters (*root, state))
        return std::nullopt;

    if (root->hasAttribute ("preset"))
    {
        const auto preset = parsePreset (root->getStringAttribute ("preset"), maxPreset);
        if (! preset)
            return std::nullopt;
        state.presetIndex = *preset;
    }

    state.feedFiles = juce::StringArray::fromTokens (root->getStringAttribute ("matningsfiler"), "\n", "");
    state.feedFiles.removeEmptyStrings (false);

    if (root->hasAttribute ("forval"))
    {
        const auto flag = root->getStringAttribute ("forval");
        if (flag != "0" && flag != "1")
            return std::nullopt;
        state.presetOnly = flag == "1";
    }

    if (root->hasAttribute ("egen"))
    {
        state.customGroove = parseGroove (root->getStringAttribute ("egen"));
        if (! state.customGroove)
            return std::nullopt;
    }
    return state;
}

juce::MemoryBlock presetStateBlock (int index)
{
    const auto& preset = presets()[static_cast<size_t> (index)];
    juce::XmlElement root (stateRootType);
    root.setAttribute ("preset", index);
    root.setAttribute ("forval", 1);
    for (const auto& pair : preset.values)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", pair.id);
        child->setAttribute ("value", static_cast<double> (pair.value));
    }

    // The framework's binary XML wrapper, as the processor writes its state.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (static_cast<int> (magic));
        out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
        out << text;
        out.writeByte (0);
    }
    return block;
}
} // namespace drv
