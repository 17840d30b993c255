// Queries over GL: fences for EVENT, timer queries for TIMESTAMP, the
// statistics pair of GL 4.6 (or GL_ARB_pipeline_statistics_query) for
// PIPELINE_STATISTICS. GL timestamps count nanoseconds,
// so the disjoint query answers 1 GHz and never disjoint.
#include "D3D11LayerScript.h"
#include "LayerDevice.h"

#include <cstring>

// EVENT and TIMESTAMP_DISJOINT create no GL object here: the first gets its fence in End, the
// second needs none.
LayerQuery::LayerQuery(D3D11_QUERY kind) : m_kind(kind)
{
    if (kind == D3D11_QUERY_TIMESTAMP) {
        glCreateQueries(GL_TIMESTAMP, 1, m_queries);
    } else if (kind == D3D11_QUERY_PIPELINE_STATISTICS) {
        // Named only: Mesa refuses these targets in glCreateQueries before
        // 4.6; the first glBeginQuery gives them their kind.
        glGenQueries(2, m_queries);
    }
}

LayerQuery::~LayerQuery()
{
    for (GLuint query : m_queries)
        if (query)
            glDeleteQueries(1, &query);
    if (m_fence)
        glDeleteSync(m_fence);
}

// Makes GetData refuse until the next End. GL allows one active query per target, so two
// PIPELINE_STATISTICS queries must not overlap between Begin and End.
void LayerQuery::Begin()
{
    if (m_kind == D3D11_QUERY_PIPELINE_STATISTICS) {
        glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS, m_queries[0]);
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, m_queries[1]);
    }
    m_ended = false;
}

// EVENT and TIMESTAMP do all their work here and need no Begin: each marks the point the GL
// command stream has reached.
void LayerQuery::End()
{
    switch (m_kind) {
    case D3D11_QUERY_EVENT:
        // Ending again moves the event to the newer point, so the old fence is dropped.
        if (m_fence)
            glDeleteSync(m_fence);
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        break;
    case D3D11_QUERY_TIMESTAMP: glQueryCounter(m_queries[0], GL_TIMESTAMP); break;
    case D3D11_QUERY_PIPELINE_STATISTICS:
        glEndQuery(GL_VERTEX_SHADER_INVOCATIONS);
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
        break;
    default: break;
    }
    m_ended = true;
}

// Polls without blocking: S_FALSE means not finished yet, S_OK means done. Null data only asks for
// the state. Apart from EVENT, which accepts any size that holds a BOOL, a wrong size fails before
// readiness is looked at.
HRESULT LayerQuery::GetData(void* data, UINT size, UINT flags)
{
    if (!m_ended)
        return DXGI_ERROR_INVALID_CALL;
    const bool flush = !(flags & D3D11_ASYNC_GETDATA_DONOTFLUSH);
    // Flushes unless told not to, then whether the first `count` GL queries
    // have their results.
    auto resultsReady = [&](int count) {
        // Without a flush the commands may still sit in the client's queue, and polling would see
        // no progress.
        if (flush)
            glFlush();
        for (int i = 0; i < count; i++) {
            GLint ready = 0;
            glGetQueryObjectiv(m_queries[i], GL_QUERY_RESULT_AVAILABLE, &ready);
            if (!ready)
                return false;
        }
        return true;
    };
    switch (m_kind) {
    case D3D11_QUERY_EVENT: {
        // glFenceSync returns 0 when it fails, so an ended query can still lack a fence.
        if (!m_fence)
            return DXGI_ERROR_INVALID_CALL;
        // A timeout of 0 turns the wait into a test.
        const GLenum state = glClientWaitSync(m_fence, flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
            return S_FALSE;
        if (data && size >= sizeof(BOOL))
            *static_cast<BOOL*>(data) = 1;
        return S_OK;
    }
    case D3D11_QUERY_TIMESTAMP_DISJOINT: {
        if (data && size != sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT))
            return E_INVALIDARG;
        // At this frequency two timestamps 2,500,000 apart are 2.5 ms apart. The script's
        // timestampDisjoint can force the disjoint flag on.
        if (data)
            *static_cast<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT*>(data) = {1000000000ull,
                                                                        LayerScript().timestampDisjoint ? 1 : 0};
        return S_OK;
    }
    case D3D11_QUERY_TIMESTAMP: {
        if (data && size != sizeof(UINT64))
            return E_INVALIDARG;
        if (!resultsReady(1))
            return S_FALSE;
        // The result is known to be available, so fetching it does not stall.
        GLuint64 value = 0;
        glGetQueryObjectui64v(m_queries[0], GL_QUERY_RESULT, &value);
        if (data)
            std::memcpy(data, &value, sizeof(value));
        return S_OK;
    }
    case D3D11_QUERY_PIPELINE_STATISTICS: {
        if (data && size != sizeof(D3D11_QUERY_DATA_PIPELINE_STATISTICS))
            return E_INVALIDARG;
        if (!resultsReady(2))
            return S_FALSE;
        // Only the vertex and pixel shader counts are measured; the other fields stay zero.
        D3D11_QUERY_DATA_PIPELINE_STATISTICS statistics = {};
        glGetQueryObjectui64v(m_queries[0], GL_QUERY_RESULT, &statistics.VSInvocations);
        glGetQueryObjectui64v(m_queries[1], GL_QUERY_RESULT, &statistics.PSInvocations);
        if (data)
            *static_cast<D3D11_QUERY_DATA_PIPELINE_STATISTICS*>(data) = statistics;
        return S_OK;
    }
    }
    // Reached by kinds without a case above, although End accepts them.
    return E_INVALIDARG;
}
