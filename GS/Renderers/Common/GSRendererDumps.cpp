// The renderer's per-vsync debug dumps.
#include "GSRenderer.h"

void GSRenderer::OnVSyncDumps() {}

void GSRenderer::OnVSyncTransferImages() {}
