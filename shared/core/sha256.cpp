#include "sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <new>

namespace tvcore {

namespace {

EVP_MD_CTX* ctx(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}

// libcrypto fails here only when it cannot allocate or has no SHA-256 at all: a record with a wrong or
// missing digest would be worse than stopping.
void require(int ok) {
    if (ok != 1) throw std::bad_alloc();
}

} // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx) throw std::bad_alloc();
    if (EVP_DigestInit_ex(ctx(m_ctx), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx(m_ctx));
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx(m_ctx));
}

void Sha256::add(const void* data, std::size_t size) {
    if (size > 0) require(EVP_DigestUpdate(ctx(m_ctx), data, size));
}

QString Sha256::hex() const {
    // Finished on a copy, so that the running digest can go on.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (!copy) throw std::bad_alloc();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok =
        EVP_MD_CTX_copy_ex(copy, ctx(m_ctx)) == 1 && EVP_DigestFinal_ex(copy, digest, &length) == 1;
    EVP_MD_CTX_free(copy);
    require(ok ? 1 : 0);
    static constexpr char kDigits[] = "0123456789abcdef";
    QString text(qsizetype(length) * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(kDigits[digest[i] >> 4]);
        *out++ = QLatin1Char(kDigits[digest[i] & 0xF]);
    }
    return text;
}

PipelinedSha256::PipelinedSha256() = default;

PipelinedSha256::~PipelinedSha256() {
    // The thread reads the piece and the digest: it ends before they go.
    if (m_pending.valid()) m_pending.wait();
}

void PipelinedSha256::wait() {
    if (m_pending.valid()) m_pending.get(); // rethrows what the thread threw
}

void PipelinedSha256::add(const char* data, std::size_t size) {
    if (size == 0) return;
    wait();
    if (size > m_capacity) {
        m_piece.reset(new char[size]);
        m_capacity = size;
    }
    std::copy(data, data + size, m_piece.get());
    m_pending = std::async(std::launch::async, [this, size] { m_hash.add(m_piece.get(), size); });
}

QString PipelinedSha256::hex() {
    wait();
    return m_hash.hex();
}

QString sha256Hex(QByteArrayView bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

} // namespace tvcore
