/*
 * Keeps one process-wide script, built on first use and overwritten in place by a reset.
 */
#include "D3D11LayerScript.h"

D3D11LayerScript& LayerScript()
{
    static D3D11LayerScript script;
    return script;
}

void ResetLayerScript() { LayerScript() = D3D11LayerScript(); }

void CountLayerCall(const char* method) { LayerScript().calls[method]++; }
