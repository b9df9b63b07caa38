// The amounts both amount benchmarks word: whole cents drawn uniformly from
// 1.00 to 999999.99 by a fixed seed, so every run words the same amounts.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

constexpr int kRandomAmountCount = 10000;

// kRandomAmountCount amounts in cents, 100 to 99999999.
inline std::vector<int64_t> RandomAmountCents() {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int64_t> cents(100, 99999999);
    std::vector<int64_t> amounts(kRandomAmountCount);
    for (int64_t& amount : amounts)
        amount = cents(random);
    return amounts;
}

// The amount of cents as the amount entry would hand it over.
inline double AmountOfCents(int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}
