/*
 * Serializes a compiled shader to a flat byte blob and parses it back, checking lengths before it
 * reads. The layout is magic, version, stage, input signature, output signature, SPIR-V word count
 * and the words themselves, with numbers stored as 32-bit words. Encode and Decode must walk it in
 * the same order, so a change to one needs the same change in the other. SplitSemantic supplies
 * the name and index pairs the signatures hold.
 */
#include "LayerShaderBlob.h"

#include <cctype>
#include <cstring>

namespace {

// Low byte first: 0x11223344 is written as 44 33 22 11.
void PutWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Keeps at <= bytes.size(), so the subtractions below cannot wrap. A read that fails leaves the
// position where it was.
struct Reader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool Word(uint32_t& word)
    {
        if (bytes.size() - at < 4)
            return false;
        std::memcpy(&word, bytes.data() + at, 4);
        at += 4;
        return true;
    }
    bool Text(std::string& text, uint32_t length)
    {
        if (bytes.size() - at < length)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        return true;
    }
};

void PutSignature(std::vector<uint8_t>& out, const std::vector<LayerSignatureElement>& elements)
{
    PutWord(out, static_cast<uint32_t>(elements.size()));
    for (const auto& element : elements) {
        PutWord(out, static_cast<uint32_t>(element.semantic.size()));
        out.insert(out.end(), element.semantic.begin(), element.semantic.end());
        PutWord(out, element.semanticIndex);
        PutWord(out, element.location);
    }
}

bool ReadSignature(Reader& in, std::vector<LayerSignatureElement>& elements)
{
    uint32_t count = 0;
    // An element takes at least 12 bytes: text length, index and location, with empty text. With
    // 30 bytes left a count above 2 is refused before anything is allocated for it.
    if (!in.Word(count) || count > (in.bytes.size() - in.at) / 12)
        return false;
    elements.resize(count);
    for (auto& element : elements) {
        uint32_t length = 0;
        if (!in.Word(length) || !in.Text(element.semantic, length) || !in.Word(element.semanticIndex) ||
            !in.Word(element.location))
            return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> LayerShaderBlob::Encode() const
{
    std::vector<uint8_t> out;
    PutWord(out, kMagic);
    PutWord(out, kLayerVersion);
    PutWord(out, static_cast<uint32_t>(stage));
    PutSignature(out, inputs);
    PutSignature(out, outputs);
    PutWord(out, static_cast<uint32_t>(spirv.size()));
    const size_t at = out.size();
    out.resize(at + spirv.size() * 4);
    std::memcpy(out.data() + at, spirv.data(), spirv.size() * 4);
    return out;
}

// Reads just the first 8 bytes, so a blob of another version can be told from bytes that are no
// blob.
std::optional<uint32_t> LayerShaderBlob::PeekLayerVersion(std::span<const uint8_t> bytes)
{
    Reader in{bytes};
    uint32_t magic = 0, version = 0;
    if (!in.Word(magic) || magic != kMagic || !in.Word(version))
        return std::nullopt;
    return version;
}

std::optional<LayerShaderBlob> LayerShaderBlob::Decode(std::span<const uint8_t> bytes)
{
    // An empty optional never equals a value, so a wrong magic is rejected here too.
    if (PeekLayerVersion(bytes) != kLayerVersion)
        return std::nullopt;
    // Starts behind the magic and version already checked.
    Reader in{bytes, 8};
    LayerShaderBlob blob;
    uint32_t stage = 0, words = 0;
    // The SPIR-V must fill the rest exactly: with 40 bytes left, only a count of 10 passes. The
    // division comes first because words * 4u can wrap: 0x40000001 would pass for 4 bytes.
    if (!in.Word(stage) || stage > 2 || !ReadSignature(in, blob.inputs) || !ReadSignature(in, blob.outputs) ||
        !in.Word(words) || words == 0 || words > (bytes.size() - in.at) / 4 || (bytes.size() - in.at) != words * 4u)
        return std::nullopt;
    blob.stage = static_cast<LayerShaderStage>(stage);
    blob.spirv.resize(words);
    std::memcpy(blob.spirv.data(), bytes.data() + in.at, words * 4u);
    return blob;
}

// "Texcoord12" gives "TEXCOORD" and 12; "COLOR" has no digits and gets index 0. Upper-casing makes
// semantics compare without regard to case, as HLSL does.
LayerSignatureElement SplitSemantic(std::string_view name, uint32_t location)
{
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        digits--;
    LayerSignatureElement element;
    for (char c : name.substr(0, digits))
        element.semantic.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    element.semanticIndex = 0;
    for (char c : name.substr(digits))
        element.semanticIndex = element.semanticIndex * 10 + static_cast<uint32_t>(c - '0');
    element.location = location;
    return element;
}
