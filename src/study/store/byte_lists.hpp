#pragma once

// Lists of doubles as bytes: a 4-byte count, then that many 8-byte IEEE
// doubles, every number little-endian; what the store's encoded columns are
// made of. A NaN is written as the one quiet NaN.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace resmac::study {

// Writes `bytes` bytes of `value`, least significant first, and moves past them.
template <int bytes>
inline void put_bytes(char*& at, std::uint64_t value) {
    for (int b = 0; b < bytes; ++b) *at++ = static_cast<char>((value >> (8 * b)) & 0xffu);
}

inline void put_list(char*& at, const std::vector<double>& values) {
    put_bytes<4>(at, values.size());
    for (double value : values) {
        if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
        put_bytes<8>(at, std::bit_cast<std::uint64_t>(value));
    }
}

// Reads the lists of an encoded value front to back.
class list_reader {
public:
    explicit list_reader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::vector<double>> list() {
        const std::optional<std::uint64_t> count = take(4);
        if (!count || *count > (bytes_.size() - at_) / 8) return std::nullopt;
        std::vector<double> values(*count);
        for (double& value : values) value = std::bit_cast<double>(*take(8));
        return values;
    }
    bool at_end() const { return at_ == bytes_.size(); }

    std::optional<std::uint64_t> take(std::size_t bytes) {
        if (bytes_.size() - at_ < bytes) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t b = 0; b < bytes; ++b)
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + b])} << (8 * b);
        at_ += bytes;
        return value;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace resmac::study
