#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Prints rows as a table: each column as wide as its widest cell, two blanks between columns, nothing
// after the last one; the whole table in one write.
template <std::size_t N>
void PrintTextTable(const std::vector<std::array<std::string, N>>& rows, std::ostream& out) {
    std::array<std::size_t, N> widths{};
    std::size_t total = 0;
    for (const auto& cells : rows) {
        for (std::size_t i = 0; i < N; ++i) {
            widths[i] = std::max(widths[i], cells[i].size());
            total += cells[i].size();
        }
    }
    std::string text;
    text.reserve(total + rows.size() * (2 * N + 1));
    for (const auto& cells : rows) {
        for (std::size_t i = 0; i < N; ++i) {
            text += cells[i];
            if (i + 1 < N) {
                text.append(widths[i] - cells[i].size() + 2, ' ');
            }
        }
        text += '\n';
    }
    out << text;
}
