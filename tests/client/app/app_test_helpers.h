#pragma once
// What the client program's tests share: a temporary machine whose product key exists, with values and
// documents written into it.

#include <cstdint>
#include <string>

#include "tests/engine/common/test_machine_root.h"

namespace app_test {

// Values under the product key of the current machine (the key is made when missing).
void WriteProductString(const char* name, const std::string& value);
// A REG_SZ value under HKEY_LOCAL_MACHINE\`key` of the current machine (the key is made when missing).
void WriteMachineString(const char* key, const char* name, const std::string& value);

class AppMachine {
public:
    AppMachine();
    // The sample machine profile: a supported Windows version, language and devices.
    void ImportProfile() const;
    void WriteString(const char* name, const std::string& value) const;
    void WriteDword(const char* name, uint32_t value) const;
    // Writes `text` as the product folder's document `name`.
    void WriteDocument(const char* name, const std::string& text) const;
    const std::filesystem::path& Base() const { return root_.Base(); }

private:
    TestMachineRoot root_;
};

}  // namespace app_test
