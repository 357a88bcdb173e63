// A small deterministic random source (SplitMix64).  The standard library's
// distributions differ between implementations, so every draw is computed
// here and the same seed gives the same plant everywhere.
#pragma once

#include <cstdint>

namespace plant {

class Random {
public:
    explicit Random(std::uint64_t seed) noexcept : m_state(seed) {}
    // A source of its own for one purpose, e.g. one tag, so that adding a tag
    // does not change the values of the others.
    Random Fork(std::uint64_t salt) const noexcept { return Random(m_state ^ (salt * 0xD1B54A32D192ED03ull)); }

    std::uint64_t Next() noexcept {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() noexcept { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Between(double low, double high) noexcept { return low + (high - low) * Uniform(); }
    // Uniform in [low, high], both included.
    std::int64_t Integer(std::int64_t low, std::int64_t high) noexcept {
        return low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Roughly normal noise with mean 0 and the given spread (sum of uniforms).
    double Noise(double spread) noexcept { return (Uniform() + Uniform() + Uniform() + Uniform() - 2.0) * spread; }

private:
    std::uint64_t m_state;
};

}  // namespace plant
