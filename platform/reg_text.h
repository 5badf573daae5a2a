#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace platform {

// The registry's text form:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Key]        key (created with its parents)
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Old]       key deleted with everything below it
//   "Name"="text"                            REG_SZ; \\ and \" are the only escapes
//   @="text"                                 the key's unnamed value
//   "Count"=dword:00000064                   REG_DWORD
//   "Data"=hex:01,02                         REG_BINARY
//   "List"=hex(7):41,00,00,00                any type by number, bytes as they are stored
//   "Gone"=-                                 value deleted
//
// Hex lists may go on over lines that end with "\". Lines starting with ";" are comments. Only
// HKEY_LOCAL_MACHINE is accepted. The text is UTF-8 (a byte-order mark is skipped); UTF-16LE with its
// byte-order mark is read as well.

struct RegTextChange {
    enum class Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
    Kind kind = Kind::kCreateKey;
    std::string key;   // below HKEY_LOCAL_MACHINE
    std::string name;  // "" for the unnamed value
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    int line = 0;
};

struct RegTextParse {
    std::vector<RegTextChange> changes;
    int error_line = 0;  // 0 when the whole text parsed
    std::string error;
};

RegTextParse ParseRegText(std::string_view text);

// Applies `changes` in one transaction: nothing is written unless every change succeeds. Deleting a key
// or value that does not exist is not an error. On failure `failed_line` is the line of the change.
long ApplyRegText(RegistryStore& store, const std::vector<RegTextChange>& changes, int& failed_line);

// The key at `key_path` (below HKEY_LOCAL_MACHINE) and everything below it as text, from one snapshot.
long ExportRegText(RegistryStore& store, std::string_view key_path, std::string& text);

// The data part of a value line on one line: "text" in quotes for a plain REG_SZ, dword:XXXXXXXX for a
// 4-byte REG_DWORD, else hex: (REG_BINARY) or hex(type):.
std::string FormatRegData(uint32_t type, std::span<const uint8_t> data);

// A key given on a command line: "HKEY_LOCAL_MACHINE\X", "HKLM\X" or "X"; false for an invalid path.
bool ParseKeyArgument(std::string_view text, std::string& path);

// Strict UTF-8 / UTF-16 conversions; false for malformed input.
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view text, std::string& out);

}  // namespace platform
