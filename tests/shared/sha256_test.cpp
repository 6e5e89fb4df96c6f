// The records' digest: the published SHA-256 test vectors, whether the bytes come whole or in pieces of
// any size, and a running digest read part way that goes on to the whole.
#include "sha256.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct Vector {
    const char* name;
    QByteArray message;
    const char* digest;
};

const Vector kVectors[] = {
    {"Empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"TwoBlocks", QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"MillionA", QByteArray(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(tvcore::sha256Hex(v.message), QLatin1String(v.digest));
        // Pieces that straddle the 64-byte blocks in every way.
        for (const qsizetype piece : {qsizetype(1), qsizetype(63), qsizetype(65), qsizetype(4099)}) {
            tvcore::Sha256 hash;
            for (qsizetype at = 0; at < v.message.size(); at += piece)
                hash.add(v.message.constData() + at, std::size_t(qMin(piece, v.message.size() - at)));
            EXPECT_EQ(hash.hex(), QLatin1String(v.digest)) << "pieces of " << piece;
        }
    }
}

TEST(Sha256, ReadPartWayGoesOn) {
    tvcore::Sha256 hash;
    hash.add(QByteArrayView("ab"));
    EXPECT_EQ(hash.hex(), tvcore::sha256Hex(QByteArrayView("ab")));
    hash.add(QByteArrayView("c"));
    EXPECT_EQ(hash.hex(), QLatin1String(kVectors[1].digest));
}

} // namespace
