#pragma once
// An output written in pieces through one buffer of fixed size: renderers append into it and the buffer
// is handed on (to a file, standard output, a test's byte array) whenever it fills. Memory stays the same
// whatever the length of the output.
#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tvcore {

class ChunkedOutput {
public:
    // Takes the bytes of one full buffer; false when they could not be written (nothing more is then
    // handed on).
    using Drain = std::function<bool(const char* data, qsizetype size)>;
    static constexpr qsizetype kDefaultCapacity = qsizetype(1) << 20;

    explicit ChunkedOutput(Drain drain, qsizetype capacity = kDefaultCapacity)
        : m_drain(std::move(drain)), m_capacity(capacity), m_buffer(new char[size_t(capacity)]) {}

    // Where up to n bytes may be written; give the end of what was written to wrote().
    char* room(qsizetype n) {
        if (m_size + n > m_capacity) {
            drain();
            if (n > m_capacity) grow(n); // a piece larger than the whole buffer: rare, and kept whole
        }
        return m_buffer.get() + m_size;
    }
    void wrote(const char* end) { m_size = end - m_buffer.get(); }

    void append(const char* data, qsizetype n) {
        while (n > 0) {
            if (m_size == m_capacity) drain();
            const qsizetype k = qMin(n, m_capacity - m_size);
            std::copy(data, data + k, m_buffer.get() + m_size);
            m_size += k;
            data += k;
            n -= k;
        }
    }
    void append(char c) { *room(1) = c, ++m_size; }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // Hands on what is buffered; false once any hand-off failed.
    bool flush() {
        drain();
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    qsizetype capacity() const { return m_capacity; }

private:
    void grow(qsizetype n) {
        m_buffer.reset(new char[size_t(n)]);
        m_capacity = n;
    }
    void drain() {
        if (m_size > 0 && !m_failed && !m_drain(m_buffer.get(), m_size)) m_failed = true;
        m_size = 0;
    }

    Drain m_drain;
    qsizetype m_capacity;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_size = 0;
    bool m_failed = false;
};

} // namespace tvcore
