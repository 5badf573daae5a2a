#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

// A fresh machine root (with its blank in "Program Files") for each test, made current for the test.
class MachineRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<platform::RegistryStore> OpenStore();
    // Writes a REG_SZ value (UTF-8 text), creating the key.
    void SetString(std::string_view key, std::string_view name, std::string_view text);
    // Imports a .reg text file into the machine's store.
    void ImportReg(const std::filesystem::path& file);

    std::filesystem::path ArchiveFolder(std::string_view item_id) const;
    std::filesystem::path InfFolder() const;

    std::filesystem::path root_;
};

// Reads a whole file; empty when it is missing.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
