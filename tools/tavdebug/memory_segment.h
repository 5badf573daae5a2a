#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

// The 64 KiB BIOS segment F000.
inline constexpr uint16_t kBiosSegment = 0xF000;
inline constexpr size_t kSegmentSize = 0x10000;
using Segment = std::array<uint8_t, kSegmentSize>;

// An image of the segment: its first 64 KiB; a shorter file is padded with zeros.
std::optional<Segment> LoadSegmentImage(const std::filesystem::path& image);

// The segment from a physical-memory device (offset 0xF0000).
std::optional<Segment> LoadSegmentFromMemory(const std::filesystem::path& device);
