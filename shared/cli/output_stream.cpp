#include "output_stream.h"

#include "atomic_file.h"
#include "cli_support.h"
#include "sha256.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tvcli {

StreamedOutput::StreamedOutput(const char* program) : m_program(program) {}

QString StreamedOutput::sha256() {
    return m_hash ? m_hash->hex() : QString();
}

StreamedOutput::~StreamedOutput() {
    cancel();
}

bool StreamedOutput::open(const QString& path, bool digest) {
    m_path = path == QLatin1String("-") ? QString() : path;
    m_out = std::make_unique<tvcore::ChunkedOutput>(
        [this](const char* data, qsizetype size) { return drain(data, size); });
    if (m_path.isEmpty()) return true;
    // The same refusals and words as a file written whole.
    switch (tvcore::outputKind(m_path, &m_why)) {
    case tvcore::OutputKind::Refused:
        fail();
        return false;
    case tvcore::OutputKind::Stream:
        m_stream = tvcore::openStreamOutput(m_path);
        if (m_stream < 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            fail();
            return false;
        }
        return true;
    case tvcore::OutputKind::File:
        break;
    }
    if (QFileInfo(m_path).isDir()) {
        m_why = QStringLiteral("it is a folder");
        fail();
        return false;
    }
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: with Qt's write buffer, an error while the buffer is flushed at commit() goes unnoticed
    // and a truncated file would replace the good one.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_why = m_file->errorString();
        m_file.reset();
        fail();
        return false;
    }
    if (digest) m_hash = std::make_unique<tvcore::PipelinedSha256>();
    return true;
}

bool StreamedOutput::drain(const char* data, qsizetype size) {
    // In the same pass as the write: the digest is of the very bytes handed to the file (hashed on a
    // thread of its own while the next piece is rendered).
    if (m_hash) m_hash->add(data, std::size_t(size));
    if (m_stream >= 0) {
        if (tvcore::writeAllTo(m_stream, data, size)) return true;
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!m_file) return std::fwrite(data, 1, size_t(size), stdout) == size_t(size);
    return tvcore::writeWhole(*m_file, data, size, &m_why);
}

int StreamedOutput::finish() {
    if (!m_out->flush()) return fail();
    if (m_stream >= 0) {
        const bool closed = ::close(m_stream) == 0 || errno == EINTR;
        if (!closed) m_why = QString::fromLocal8Bit(std::strerror(errno));
        m_stream = -1;
        return closed ? int(ExitOk) : fail();
    }
    if (!m_file) {
        if (std::fflush(stdout) != 0) return fail();
        return ExitOk;
    }
    if (!m_file->flush()) {
        m_why = m_file->errorString();
        return fail();
    }
    const bool committed = m_file->commit();
    if (!committed) m_why = m_file->errorString();
    m_file.reset();
    return committed ? int(ExitOk) : fail();
}

void StreamedOutput::cancel() {
    // What went into a pipe or a device cannot be taken back; its reader sees the output end short.
    if (m_stream >= 0) {
        ::close(m_stream);
        m_stream = -1;
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

int StreamedOutput::fail() {
    cancel();
    if (m_path.isEmpty()) {
        printError(m_program, QStringLiteral("standard output"), QStringLiteral("cannot be written"));
    } else {
        const QString what = QStringLiteral("Cannot write \"%1\": %2").arg(m_path, m_why);
        printError(m_program, m_path, what);
    }
    return ExitOutput;
}

} // namespace tvcli
