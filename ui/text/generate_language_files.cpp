// patchwell-language-files: writes the language files of one text table at build time.
//   patchwell-language-files TABLE.tsv OUTPUT-FOLDER PREFIX ENTRIES
// writes OUTPUT-FOLDER/PREFIX<language>.dat for every language column of the table, refusing a table
// with more rows than ENTRIES (the size of the program's text table).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ui/text/text_table_source.h"

namespace {

namespace fs = std::filesystem;

// Writes under a neighbouring ".tmp" name and renames it to `path` at the end, so a write that
// fails halfway leaves an earlier file at `path` as it was. The inner block closes the stream
// before the rename.
bool WriteBytes(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes the buffered bytes out before the state is tested; an error that came up in the
        // destructor would go unnoticed.
        out.flush();
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: patchwell-language-files TABLE.tsv OUTPUT-FOLDER PREFIX ENTRIES\n";
        return 2;
    }
    const fs::path table = argv[1];
    const fs::path folder = argv[2];
    const std::string prefix = argv[3];
    const unsigned long entries = std::stoul(argv[4]);
    std::ifstream in(table, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators work on the stream buffer and leave the stream's flags alone, so the fail bit
    // seen here comes from opening the file.
    if (!in && !in.eof()) {
        std::cerr << table.string() << ": cannot read\n";
        return 1;
    }
    std::string error;
    const std::optional<TextTableSource> source = ParseTextTableSource(text, error);
    if (!source) {
        std::cerr << table.string() << ": " << error << "\n";
        return 1;
    }
    // Checked before the first file is written, so a table that is too long leaves earlier output
    // untouched.
    if (source->rows.size() > entries) {
        std::cerr << table.string() << ": " << source->rows.size() << " rows, the table holds " << entries
                  << "\n";
        return 1;
    }
    std::error_code made;
    fs::create_directories(folder, made);
    for (std::size_t language = 0; language < source->languages.size(); ++language) {
        const fs::path file = folder / (prefix + source->languages[language] + ".dat");
        // The first failure ends the run; files of earlier columns stay. Prefix "TavMain_" and
        // language "korean" give "TavMain_korean.dat".
        if (!WriteBytes(file, Utf16LeBytes(WriteLanguageFile(*source, language)))) {
            std::cerr << file.string() << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
