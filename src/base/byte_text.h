// Fixed-capacity byte texts: the only string type of the core.
//
// A Text<N> holds at most N bytes of code page 437. Assigning or appending
// beyond the capacity keeps the first N bytes and drops the rest silently;
// nothing here allocates.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

template <int Capacity>
struct Text {
    static_assert(Capacity > 0 && Capacity <= 255, "a text holds at most 255 bytes");
    static constexpr int kCapacity = Capacity;

    uint8_t length = 0;
    unsigned char bytes[static_cast<size_t>(Capacity)] = {};

    Text() = default;
    Text(std::string_view s) { Assign(s); }  // NOLINT: texts are built from literals everywhere

    int Length() const { return length; }
    bool Empty() const { return length == 0; }
    const unsigned char* Data() const { return bytes; }
    unsigned char operator[](int i) const { return bytes[i]; }
    std::string_view View() const { return {reinterpret_cast<const char*>(bytes), length}; }

    void Clear() { length = 0; }

    // Appends what fits; the rest is dropped.
    void Append(const unsigned char* data, int count) {
        int room = Capacity - length;
        if (count > room) count = room;
        if (count <= 0) return;
        std::memcpy(bytes + length, data, static_cast<size_t>(count));
        length = static_cast<uint8_t>(length + count);
    }
    void Append(std::string_view s) {
        Append(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    }
    template <int Other>
    void Append(const Text<Other>& t) {
        Append(t.bytes, t.length);
    }
    void Append(unsigned char c) { Append(&c, 1); }

    void Assign(std::string_view s) {
        length = 0;
        Append(s);
    }
    template <int Other>
    void Assign(const Text<Other>& t) {
        length = 0;
        Append(t.bytes, t.length);
    }
    Text& operator=(std::string_view s) {
        Assign(s);
        return *this;
    }

    // Removes the last byte, if any.
    void RemoveLast() {
        if (length > 0) --length;
    }

    bool operator==(std::string_view s) const { return View() == s; }
};

using Text255 = Text<255>;
