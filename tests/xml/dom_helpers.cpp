/*
 * Gives the tests a temporary folder and raw reading and writing of whole files, so that line
 * endings are compared as they stand.
 */
#include "tests/xml/dom_helpers.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qxxml_test {

TempFolder::TempFolder() {
    std::string pattern = testing::TempDir() + "qxdom Program Files XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Taken after the call, because mkdtemp writes the chosen name over the X's in place.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The owner's rights come back first, since a folder without them could not be emptied. Both
    // calls take an error_code so that the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace qxxml_test
