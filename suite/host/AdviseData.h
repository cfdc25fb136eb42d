#pragma once
// Advise data from the host, read as an applet reads it: the item's name and its data are taken into
// the applet's buffer of `room` characters (NUL included) and no further, the data need not end in a
// NUL, and the value is a decimal integer or nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TAdviseData {
    const std::string* Item = nullptr;  // the applet's own item the advise names; null for none of them
    std::optional<int32_t> Value;       // its value; none when the data is not a decimal integer
};

TAdviseData ReadAdviseData(const std::vector<std::string>& items, size_t room, const std::string& item,
                           const std::vector<uint8_t>& data);
