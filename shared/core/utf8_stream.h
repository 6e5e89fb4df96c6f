#pragma once
// UTF-16 to UTF-8 for text produced piece by piece: a surrogate pair split between two pieces is still one
// character. The bytes are those QString::toUtf8() gives for the pieces joined, lone surrogates included
// (each becomes '?'), so that a rendering written in pieces equals the one converted whole.
#include <QtGlobal>

#include <cstring>

namespace tvcore {

class Utf8Stream {
public:
    // Room needed at out for n units: every unit gives at most 3 bytes, a held high surrogate 1 more.
    static constexpr qsizetype room(qsizetype n) { return 3 * n + 1; }

    // Writes the UTF-8 of n units at out and answers the end of what was written.
    char* put(const char16_t* s, qsizetype n, char* out) {
        const char16_t* const end = s + n;
        while (s < end) {
            if (m_high == 0) {
                // The common case, plain ASCII text: sixteen units checked at once and narrowed together,
                // through local copies (out may alias s as far as the compiler knows), which it turns into
                // a few vector instructions.
                while (end - s >= 16) {
                    char16_t units[16];
                    std::memcpy(units, s, sizeof units);
                    char16_t any = 0;
                    for (const char16_t u : units)
                        any |= u;
                    if (any >= 0x80) break;
                    char bytes[16];
                    for (int k = 0; k < 16; ++k)
                        bytes[k] = char(units[k]);
                    std::memcpy(out, bytes, sizeof bytes);
                    s += 16;
                    out += 16;
                }
                if (s == end) break;
                if (*s < 0x80) {
                    *out++ = char(*s++);
                    continue;
                }
            }
            out = putOne(*s++, out);
        }
        return out;
    }
    char* put(char16_t u, char* out) {
        return (m_high == 0 && u < 0x80) ? (*out++ = char(u), out) : putOne(u, out);
    }

    // The end of the text: a high surrogate still waiting for its low half is an encoding error.
    char* finish(char* out) {
        if (m_high != 0) {
            *out++ = '?';
            m_high = 0;
        }
        return out;
    }

private:
    char* putOne(char16_t u, char* out) {
        if (m_high != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                const char32_t c = 0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (u - 0xDC00);
                m_high = 0;
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
                return out;
            }
            // The high half had no low half after it: it alone is the error, u is taken as it comes.
            *out++ = '?';
            m_high = 0;
        }
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            *out++ = '?';
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
        return out;
    }

    char16_t m_high = 0; // a high surrogate whose low half has not come yet
};

} // namespace tvcore
