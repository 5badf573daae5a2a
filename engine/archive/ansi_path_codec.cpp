#include "engine/archive/ansi_path_codec.h"

#include <cstdint>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetValue(char c) {
    const std::size_t position = kAlphabet.find(c);
    return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

}  // namespace

std::string EncodeAnsiPath(std::u16string_view path) {
    std::string encoded;
    encoded.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] <= 0xFF) {
            if (path[i] == u'<') {
                encoded += "<>";
            } else {
                encoded += static_cast<char>(static_cast<unsigned char>(path[i]));
            }
            ++i;
            continue;
        }
        encoded += '<';
        std::uint32_t bits = 0;
        int pending = 0;
        for (; i < path.size() && path[i] > 0xFF; ++i) {
            bits = (bits << 16) | path[i];
            pending += 16;
            while (pending >= 6) {
                pending -= 6;
                encoded += kAlphabet[(bits >> pending) & 0x3F];
            }
            bits &= (1u << pending) - 1;
        }
        if (pending > 0) {
            encoded += kAlphabet[(bits << (6 - pending)) & 0x3F];
        }
        encoded += '>';
    }
    return encoded;
}

std::u16string DecodeAnsiPath(std::string_view encoded) {
    std::u16string path;
    path.reserve(encoded.size());
    std::size_t i = 0;
    while (i < encoded.size()) {
        const char c = encoded[i++];
        if (c != '<') {
            path += static_cast<char16_t>(static_cast<unsigned char>(c));
            continue;
        }
        if (i < encoded.size() && encoded[i] == '>') {
            path += u'<';
            ++i;
            continue;
        }
        std::uint32_t bits = 0;
        int pending = 0;
        while (i < encoded.size()) {
            const char next = encoded[i++];
            if (next == '>') {
                break;
            }
            const int value = AlphabetValue(next);
            if (value < 0) {
                path += static_cast<char16_t>(static_cast<unsigned char>(next));
                break;
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            pending += 6;
            if (pending >= 16) {
                pending -= 16;
                path += static_cast<char16_t>((bits >> pending) & 0xFFFF);
                bits &= (1u << pending) - 1;
            }
        }
    }
    return path;
}

bool HoldsEncodedRun(std::string_view encoded) {
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '<') {
            if (i + 1 < encoded.size() && encoded[i + 1] == '>') {
                ++i;
                continue;
            }
            return true;
        }
    }
    return false;
}
