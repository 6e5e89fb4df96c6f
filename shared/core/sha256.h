#pragma once
// SHA-256, the digest every record of this software gives (captures, the files they were made from, code
// tables), through OpenSSL's libcrypto: it uses the processor's SHA instructions where there are some, and
// hashes several times faster than a portable implementation, which matters because a record's digest is
// found over every byte of an output as it is written.
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <future>
#include <memory>

namespace tvcore {

// A digest found over bytes handed in pieces, in the same pass that reads or writes them.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    void add(QByteArrayView bytes) { add(bytes.data(), std::size_t(bytes.size())); }
    // The digest of every byte added so far, as the records give it (64 lowercase hexadecimal digits).
    // Adding may go on afterwards: the digest then covers the bytes added since as well.
    QString hex() const;

private:
    void* m_ctx; // EVP_MD_CTX, kept out of this header
};

// The same, found on a thread of its own while the caller goes on making the next piece: each piece is
// copied as it is handed in and hashed while the next one is made. For outputs rendered as they are
// written and the inputs they are read from: hexadecimal lines take about twice as long to hash as to
// render, and a record would otherwise double the time a decode takes.
class PipelinedSha256 {
public:
    PipelinedSha256();
    ~PipelinedSha256();
    PipelinedSha256(const PipelinedSha256&) = delete;
    PipelinedSha256& operator=(const PipelinedSha256&) = delete;

    void add(const char* data, std::size_t size);
    // The digest of every byte added so far, once the last piece is hashed.
    QString hex();

private:
    void wait();

    Sha256 m_hash;
    std::unique_ptr<char[]> m_piece;
    std::size_t m_capacity = 0;
    std::future<void> m_pending;
};

// The digest of bytes held whole (lowercase hexadecimal).
QString sha256Hex(QByteArrayView bytes);

} // namespace tvcore
