#pragma once
// The sizes a file is read in by the piecewise fuzz targets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

// Pieces of 1 to 64 bytes drawn from seed, covering total bytes: short enough that every rule meets a
// piece boundary (between CR and LF, inside a value, inside a note line) in a short input.
inline std::vector<size_t> pieceSizes(uint8_t seed, size_t total) {
    std::vector<size_t> sizes;
    uint32_t state = seed * 2654435761u + 1;
    for (size_t done = 0; done < total;) {
        state = state * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(total - done, 1 + (state >> 16) % 64);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

} // namespace fuzzsupport
