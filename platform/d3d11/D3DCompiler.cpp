// D3DCompile, D3DCreateBlob and our DXC stand-in over the layer's compiler.
#include "d3dcompiler.h"
#include "dxcapi.h"

#include "D3D11LayerScript.h"
#include "LayerHlslCompiler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The compiler's arguments as UTF-8 (wchar_t is a 32-bit code point here);
// a value that is no code point becomes U+FFFD.
std::string WideArgumentToUtf8(const wchar_t* wide)
{
    std::string out;
    for (; *wide; ++wide) {
        uint32_t c = static_cast<uint32_t>(*wide);
        // Surrogate halves count as no code point either; the replacement then takes the
        // three-byte branch and comes out as EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC, for example, gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, the bytes E2 82
            // AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

namespace {

// One class serves both compilers: D3DCompile and D3DCreateBlob hand it out as ID3DBlob, the DXC
// result through QueryInterface. It owns its bytes, so pointers it gives out last only as long as
// the blob.
class LayerBlob final : public LayerObject<IDxcBlobUtf8, IDxcBlob, ID3D10Blob> {
public:
    explicit LayerBlob(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // An empty blob has a null pointer here, while GetStringPointer still gives an empty,
    // terminated string.
    void* GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }
    LPCSTR GetStringPointer() override { return reinterpret_cast<LPCSTR>(m_terminated().data()); }
    SIZE_T GetStringLength() override { return m_bytes.size(); }

private:
    // Text blobs hand out a zero-terminated view without counting the zero.
    const std::vector<uint8_t>& m_terminated()
    {
        // The sizes alone tell whether the copy was made: m_text starts empty, and even an empty
        // blob needs one byte of text, so the first call always builds it and later calls return
        // the same pointer.
        if (m_text.size() != m_bytes.size() + 1) {
            m_text = m_bytes;
            m_text.push_back(0);
        }
        return m_text;
    }
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_text;
};

LayerBlob* BlobOf(const std::string& text) { return new LayerBlob(std::vector<uint8_t>(text.begin(), text.end())); }

class LayerDxcResult final : public LayerObject<IDxcResult> {
public:
    explicit LayerDxcResult(LayerHlslResult result) : m_result(std::move(result)) {}
    // The call itself succeeds whatever the compiler said; whether a blob came out decides the
    // status written.
    HRESULT GetStatus(HRESULT* status) override
    {
        *status = m_result.blob ? S_OK : E_FAIL;
        return S_OK;
    }
    HRESULT GetOutput(DXC_OUT_KIND kind, REFIID iid, void** object, IDxcBlobWide** name) override
    {
        if (name)
            *name = nullptr;
        // The error text is there after every compile, as an empty blob if there were no messages,
        // but the object only after one that gave a blob. Any other kind is refused with a null
        // object.
        ComRef<LayerBlob> blob;
        if (kind == DXC_OUT_ERRORS)
            blob = ComRef<LayerBlob>(BlobOf(m_result.messages));
        else if (kind == DXC_OUT_OBJECT && m_result.blob)
            blob = ComRef<LayerBlob>(new LayerBlob(*m_result.blob));
        if (!blob) {
            *object = nullptr;
            return E_INVALIDARG;
        }
        // The interface asked for decides the outcome: the blob is found first, then the caller's
        // iid is looked up on it.
        return blob->QueryInterface(iid, object);
    }

private:
    LayerHlslResult m_result;
};

class LayerDxcCompiler final : public LayerObject<IDxcCompiler3> {
public:
    // A shader that does not compile is no failure of this call: the messages and the missing blob
    // travel in the result, and the caller learns of them through GetStatus and GetOutput. The
    // include handler is not consulted.
    HRESULT Compile(const DxcBuffer* source, LPCWSTR* arguments, UINT32 argumentCount, IDxcIncludeHandler*,
                    REFIID iid, void** result) override
    {
        CountLayerCall("IDxcCompiler3::Compile");
        if (!source || !result || (argumentCount && !arguments))
            return E_INVALIDARG;
        // A null argument becomes an empty string instead of being dropped, so the positions match
        // the caller's list.
        std::vector<std::string> args;
        for (UINT32 i = 0; i < argumentCount; i++)
            args.push_back(WideArgumentToUtf8(arguments[i] ? arguments[i] : L""));
        // Recorded before compiling, so the arguments can be looked up after a failed compile too.
        LayerScript().lastDxcArguments = args;

        LayerHlslRequest request;
        // Pointer and size delimit the source, which therefore needs no terminating zero; the
        // encoding field is not looked at.
        request.source = std::string_view(static_cast<const char*>(source->Ptr), source->Size);
        for (size_t i = 0; i < args.size(); i++) {
            const std::string& arg = args[i];
            const bool hasNext = i + 1 < args.size();
            // Both spellings are taken, "-DNAME" in one argument and "-D" followed by "NAME".
            // "-DSIZE=4" gives SIZE with 4, "-DFAST" gives FAST with 1, and only the first equals
            // sign splits, so "-DA=B=C" gives A with "B=C".
            if (arg.starts_with("-D")) {
                const std::string define = arg.size() > 2 ? arg.substr(2) : (hasNext ? args[++i] : "");
                const size_t equals = define.find('=');
                request.macros.emplace_back(define.substr(0, equals),
                                            equals == std::string::npos ? "1" : define.substr(equals + 1));
            } else if (arg == "-E" && hasNext) {
                // Stepping i past the value keeps it from being read as a switch of its own.
                request.entry = args[++i];
            } else if (arg == "-T" && hasNext) {
                request.profile = args[++i];
            }
            // Optimisation, debug and reflection switches change nothing here.
        }
        ComRef<LayerDxcResult> compiled(new LayerDxcResult(CompileHlslToLayerBlob(request)));
        return compiled->QueryInterface(iid, result);
    }
};

} // namespace

// The new blob's bytes are all zero, for the caller to fill through GetBufferPointer.
HRESULT D3DCreateBlob(SIZE_T size, ID3DBlob** blob)
{
    if (!blob)
        return E_POINTER;
    *blob = new LayerBlob(std::vector<uint8_t>(size));
    return S_OK;
}

HRESULT D3DCompile(const void* source, SIZE_T length, LPCSTR, const D3D_SHADER_MACRO* macros, ID3DInclude*,
                   LPCSTR entry, LPCSTR target, UINT, UINT, ID3DBlob** code, ID3DBlob** errors)
{
    CountLayerCall("D3DCompile");
    // Both outputs are cleared before any check, so each early return leaves null pointers and not
    // the caller's old values.
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (!source || !target || !code)
        return E_INVALIDARG;
    LayerHlslRequest request;
    request.source = std::string_view(static_cast<const char*>(source), length);
    // An entry with a null name ends the list; a macro without a definition counts as 1, as with
    // "-D" above.
    for (const D3D_SHADER_MACRO* macro = macros; macro && macro->Name; macro++)
        request.macros.emplace_back(macro->Name, macro->Definition ? macro->Definition : "1");
    request.entry = entry ? entry : "";
    request.profile = target;
    const LayerHlslResult result = CompileHlslToLayerBlob(request);
    // Messages go out before the blob is tested, so a failed compile still delivers its text and a
    // successful one its warnings. Without messages the pointer stays null.
    if (errors && !result.messages.empty())
        *errors = BlobOf(result.messages);
    if (!result.blob)
        return E_FAIL;
    *code = new LayerBlob(*result.blob);
    return S_OK;
}

HRESULT DxcCreateInstance(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    CountLayerCall("DxcCreateInstance");
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Tested before the class id, so a script without DXC gives the load error for every class
    // asked for.
    if (LayerScript().dxcUnavailable)
        return static_cast<HRESULT>(0x8007007Eu); // the library did not load
    if (!(clsid == CLSID_DxcCompiler))
        return static_cast<HRESULT>(0x80040154u); // class not registered
    ComRef<LayerDxcCompiler> compiler(new LayerDxcCompiler());
    return compiler->QueryInterface(iid, object);
}
