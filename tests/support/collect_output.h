#pragma once
// Everything a writer puts through a chunked output, gathered in memory: how the streaming forms are
// compared byte for byte with whole renderings, at any buffer size. For tests that link the core library.
#include "chunked_output.h"

#include <QByteArray>

#include <functional>

namespace testsupport {

inline QByteArray collectOutput(const std::function<void(tvcore::ChunkedOutput&)>& write,
                                qsizetype capacity = 64) {
    QByteArray all;
    tvcore::ChunkedOutput out(
        [&all](const char* d, qsizetype n) {
            all.append(d, n);
            return true;
        },
        capacity);
    write(out);
    out.flush();
    return all;
}

} // namespace testsupport
