#include "Md5.h"

#include <nettle/md5.h>

struct Md5Hash::State {
    md5_ctx context;
};

Md5Hash::Md5Hash() : m_state(std::make_unique<State>())
{
    md5_init(&m_state->context);
}

Md5Hash::~Md5Hash() = default;

void Md5Hash::Update(const void* data, size_t size)
{
    if (size != 0)
        md5_update(&m_state->context, size, static_cast<const uint8_t*>(data));
}

Md5Digest Md5Hash::Final()
{
    Md5Digest digest;
    md5_digest(&m_state->context, digest.size(), digest.data());
    return digest;
}

Md5Digest Md5Hash::Of(const void* data, size_t size)
{
    Md5Hash hash;
    hash.Update(data, size);
    return hash.Final();
}
