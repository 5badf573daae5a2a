#include "tests/ui/text/language_test_helpers.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "ui/text/text_table_source.h"

namespace language_test {

void WriteUtf16File(const std::filesystem::path& path, std::u16string_view text, bool with_mark) {
    std::u16string units = with_mark ? u"\uFEFF" : u"";
    units += text;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = Utf16LeBytes(units);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::u16string LanguageFileText(const std::vector<std::u16string>& entries) {
    std::u16string text =
        u"<?xml version=\"1.0\" "
        u"encoding=\"UTF-16\"?>\r\n<lang>\r\n<texts>\r\n<h><k>Key</k><v>Text</v></h>\r\n";
    for (const std::u16string& entry : entries) {
        text += u"<e>" + entry + u"</e>\r\n";
    }
    return text + u"</texts>\r\n</lang>\r\n";
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pw text-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

}  // namespace language_test
