#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the driver installation needs from an INF file.
struct InfDriver {
    std::string class_name;
    std::string class_guid;  // "{...}"
    std::string provider;
    // DriverVer of [Version]: "mm/dd/yyyy,w.x.y.z".
    std::array<int, 3> date{};  // year, month, day
    std::string version;        // "w.x.y.z"
    // Every hardware and compatible ID of the models sections named in [Manufacturer].
    std::vector<std::string> device_ids;
};

// Decodes INF bytes: UTF-16LE with a byte-order mark, or UTF-8 (an optional mark dropped).
std::string DecodeInfText(std::string_view bytes);

// Parses the text of an INF file. None when [Version] lacks a ClassGuid or a well-formed DriverVer.
// %token% values are resolved from [Strings].
std::optional<InfDriver> ParseInfDriver(std::string_view text);

// Four dot-separated decimal numbers compared part by part: <0, 0 or >0. Missing parts count as 0.
int CompareDriverVersions(std::string_view left, std::string_view right);

}  // namespace platform
