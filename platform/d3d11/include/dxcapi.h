// Our stand-in for the DirectX shader compiler's interfaces: the compiler is
// the same glslang HLSL front end as D3DCompile; arguments are read as DXC
// reads them ("-D", "-E", "-T", optimisation and debug switches).
#pragma once

#include "d3dcommon.h"

inline constexpr UINT32 DXC_CP_UTF8 = 65001;
inline constexpr CLSID CLSID_DxcCompiler = {0x73E22D93, 0xE6CE, 0x47F3, {0xB5, 0xBF, 0xF0, 0x66, 0x4F, 0x39, 0xC1, 0xB0}};

enum DXC_OUT_KIND : uint32_t { DXC_OUT_NONE = 0, DXC_OUT_OBJECT = 1, DXC_OUT_ERRORS = 2 };

struct DxcBuffer {
    const void* Ptr;
    SIZE_T Size;
    UINT Encoding;
};

struct IDxcBlob : ID3D10Blob {
    static constexpr IID kIid = {0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
};

struct IDxcBlobWide;

struct IDxcBlobUtf8 : IDxcBlob {
    static constexpr IID kIid = {0x3DA636C9, 0xBA71, 0x4024, {0xA3, 0x01, 0x30, 0xCB, 0xF1, 0x25, 0x30, 0x5B}};
    virtual LPCSTR GetStringPointer() = 0;
    virtual SIZE_T GetStringLength() = 0;
};

struct IDxcIncludeHandler;

struct IDxcResult : IUnknown {
    static constexpr IID kIid = {0x58346CDA, 0xDDE7, 0x4497, {0x94, 0x61, 0x6F, 0x87, 0xAF, 0x5E, 0x06, 0x59}};
    virtual HRESULT GetStatus(HRESULT* status) = 0;
    // Object: IDxcBlob or ID3DBlob; errors: IDxcBlobUtf8.
    virtual HRESULT GetOutput(DXC_OUT_KIND kind, REFIID iid, void** object, IDxcBlobWide** name) = 0;
};

struct IDxcCompiler3 : IUnknown {
    static constexpr IID kIid = {0x228B4687, 0x5A6A, 0x4730, {0x90, 0x0C, 0x97, 0x02, 0xB2, 0x20, 0x3F, 0x54}};
    virtual HRESULT Compile(const DxcBuffer* source, LPCWSTR* arguments, UINT32 argumentCount,
                            IDxcIncludeHandler* include, REFIID iid, void** result) = 0;
};

HRESULT DxcCreateInstance(REFCLSID clsid, REFIID iid, LPVOID* object);
