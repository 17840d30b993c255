/*
 * Compiles HLSL text into a shader blob with one of two compilers, chosen by the shader model
 * code. Both paths turn the type into a target profile, compile with the given macros and entry
 * point, and then treat the messages alike: a rejected shader is logged, dumped with its macros
 * and answered with null, while warnings are logged and the code is still returned. Nothing is
 * kept between calls, and the caller owns the returned blob.
 */
#include "D3DShaderCompiler.h"

#include "BadShaderDump.h"
#include "GSLog.h"
#include "StringUtil.h"

#include "d3dcompiler.h"
#include "dxcapi.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

namespace {

// Rows are picked by GetFxcProfile from the model code; columns follow the numeric order of
// D3DShaderType, so the two must change together.
constexpr const char* kFxcProfiles[4][3] = {
    {"vs_4_0", "ps_4_0", "cs_4_0"},
    {"vs_4_1", "ps_4_1", "cs_4_1"},
    {"vs_5_0", "ps_5_0", "cs_5_0"},
    {"vs_5_1", "ps_5_1", "cs_5_1"},
};
// The DXC path has one model: any code above 100 compiles as 6.5.
constexpr const wchar_t* kDxcProfiles[3] = {L"vs_6_5", L"ps_6_5", L"cs_6_5"};

constexpr UINT kDebugFlags = D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION | D3DCOMPILE_DEBUG_NAME_FOR_SOURCE;

// The source, the compiler's verdict and the macros, so that the failure can
// be reproduced by hand. A write error costs the dump, never the caller.
void WriteBadShaderDump(std::string_view source, std::string_view profile, HRESULT result, std::string_view errors,
                        const D3D_SHADER_MACRO* macros)
{
    OwnedHostFile file = OpenBadShaderDump();
    if (!file)
        return;
    std::string text(source);
    text += fmt::format("\n\nCompile as {} failed: {}\n", profile, result);
    text += errors;
    text += "\n";
    // The macro array ends at the first entry without a name, and a null array means no macros.
    // Both compilers' paths rely on this form.
    for (const D3D_SHADER_MACRO* macro = macros; macro && macro->Name; macro++)
        text += fmt::format("#define {} {}\n", macro->Name, macro->Definition ? macro->Definition : "");
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
        GSWarningPrintf("D3D: Failed to write the bad shader dump");
}

// Takes the length from the blob instead of looking for a terminator. A missing blob gives an
// empty string, which the caller reads as "no messages".
std::string BlobText(ID3DBlob* blob)
{
    if (!blob || !blob->GetBufferPointer())
        return {};
    return std::string(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize());
}

} // namespace

const char* GetFxcProfile(uint32_t shaderModel, D3DShaderType type)
{
    // Codes other than 0x40, 0x41 and 0x50 take the 5.1 row. The modulo below keeps the column
    // inside the table.
    const size_t row = shaderModel == 0x40 ? 0 : shaderModel == 0x41 ? 1 : shaderModel == 0x50 ? 2 : 3;
    return kFxcProfiles[row][static_cast<size_t>(type) % 3];
}

std::string GetShaderModelName(uint32_t shaderModel)
{
    switch (shaderModel) {
    case 0x40: return "sm40";
    case 0x41: return "sm41";
    case 0x50: return "sm50";
    // These codes share a name because they share the 5.1 profiles and so produce the same kind of
    // code.
    case 0x51:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64: return "sm51";
    case 0x65: return "sm65";
    default: return "unk";
    }
}

ComRef<ID3DBlob> CompileHlsl(D3DShaderType type, uint32_t shaderModel, bool debug, std::string_view source,
                             const D3D_SHADER_MACRO* macros, const char* entry)
{
    // 0x60-0x64 sit below 100 and so compile with FXC's 5.1 profiles.
    if (shaderModel > 100)
        return CompileHlslWithDxc(type, shaderModel, debug, source, macros, entry);
    return CompileHlslWithFxc(type, shaderModel, debug, source, macros, entry);
}

ComRef<ID3DBlob> CompileHlslWithFxc(D3DShaderType type, uint32_t shaderModel, bool debug, std::string_view source,
                                    const D3D_SHADER_MACRO* macros, const char* entry)
{
    const char* profile = GetFxcProfile(shaderModel, type);
    ComRef<ID3DBlob> code;
    ComRef<ID3DBlob> errors;
    // There is no include handler, so source containing an #include fails to compile; includes
    // have to be put in place beforehand.
    const HRESULT hr = D3DCompile(source.data(), source.size(), "0", macros, nullptr, entry, profile,
                                  debug ? kDebugFlags : D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
    const std::string errorText = BlobText(errors.get());
    errors.reset();
    if (FAILED(hr)) {
        GSInfoPrintf("D3D: Failed to compile '%s':\n%s", profile, errorText.c_str());
        WriteBadShaderDump(source, profile, hr, errorText, macros);
        return nullptr;
    }
    if (!errorText.empty())
        GSWarningPrintf("'%s' compiled with warnings:\n%s", profile, errorText.c_str());
    return code;
}

ComRef<ID3DBlob> CompileHlslWithDxc(D3DShaderType type, uint32_t, bool debug, std::string_view source,
                                    const D3D_SHADER_MACRO* macros, const char* entry)
{
    const wchar_t* profile = kDxcProfiles[static_cast<size_t>(type) % 3];
    const std::string profileText = WideToUtf8(profile);

    std::vector<std::wstring> args;
    // A macro without a definition is passed as "-DNAME=", which defines it as empty. A bare
    // "-DNAME" would define it as 1.
    for (const D3D_SHADER_MACRO* macro = macros; macro && macro->Name; macro++)
        args.push_back(Utf8ToWide(fmt::format("-D{}={}", macro->Name, macro->Definition ? macro->Definition : "")));
    if (entry) {
        args.push_back(L"-E");
        args.push_back(Utf8ToWide(entry));
    }
    args.push_back(L"-T");
    args.push_back(profile);
    if (debug)
        args.insert(args.end(), {L"-Od", L"-Zi", L"-Zss", L"-Qembed_debug"});
    else
        args.insert(args.end(), {L"-O3", L"-Qstrip_reflect"});
    // The pointers refer into the strings of args, so args must be complete before this loop and
    // stay unchanged until Compile returns.
    std::vector<LPCWSTR> argPointers;
    for (const auto& arg : args)
        argPointers.push_back(arg.c_str());

    // The compiler library may be missing: that fails the compilation like
    // a compile error rather than calling through a null compiler.
    ComRef<IDxcCompiler3> compiler;
    ComRef<IDxcResult> result;
    const DxcBuffer buffer = {source.data(), source.size(), DXC_CP_UTF8};
    // Success here only means that the compiler ran. Whether the shader was accepted is told by
    // the result's status further down.
    if (FAILED(DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(compiler.put()))) || !compiler ||
        FAILED(compiler->Compile(&buffer, argPointers.data(), static_cast<UINT32>(argPointers.size()), nullptr,
                                 IID_PPV_ARGS(result.put())))) {
        GSInfoPrintf("Compiler Failed");
        return nullptr;
    }

    ComRef<IDxcBlobUtf8> errors;
    // Starts as a failure, so that a status that can't be read counts as a rejected shader.
    HRESULT status = E_FAIL;
    result->GetOutput(DXC_OUT_ERRORS, IID_PPV_ARGS(errors.put()), nullptr);
    result->GetStatus(&status);
    const std::string errorText =
        errors && errors->GetStringLength() ? std::string(errors->GetStringPointer(), errors->GetStringLength())
                                            : std::string();
    if (FAILED(status)) {
        GSInfoPrintf("D3D: Failed to compile '%s':\n%s", profileText.c_str(), errorText.c_str());
        WriteBadShaderDump(source, profileText, status, errorText, macros);
        return nullptr;
    }
    if (!errorText.empty())
        GSWarningPrintf("'%s' compiled with warnings:\n%s", profileText.c_str(), errorText.c_str());
    // DXC's object blob can be fetched as an ID3DBlob, which lets both compilers return the same
    // type.
    ComRef<ID3DBlob> code;
    if (FAILED(result->GetOutput(DXC_OUT_OBJECT, IID_PPV_ARGS(code.put()), nullptr)))
        return nullptr;
    return code;
}
