#pragma once
// Helpers shared by the fuzz targets: the shipped resources they start from, and a check that stops the
// run with a message when a property every input must keep is broken (libFuzzer then keeps the input).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

inline QByteArray resource(const char* relative) {
    QFile f(QStringLiteral(TV_SOURCE_RESOURCES "/") + QString::fromLatin1(relative));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz: cannot read the resource %s\n", relative);
        std::abort();
    }
    return f.readAll();
}

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz: property broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzzsupport

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) fuzzsupport::broken(#cond, __FILE__, __LINE__);                                         \
    } while (0)
