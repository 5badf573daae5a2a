// Sets pwreg against the sqlite3 command on the same rows: the import of N values of one key (and of N
// sub-keys of one key) against an sqlite3 import of the same rows in one transaction, and the export of
// that key against sqlite3 reading the rows in order. The ratios are pwreg's time over sqlite3's.
//
//   registry_bench [--pwreg PROGRAM] [SIZES...]   (default 10000 50000)

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/timed_child.h"

namespace {

namespace fs = std::filesystem;

enum class Shape { kValues, kSubKeys };

std::string Number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", i);
    return text;
}

// The UTF-16LE bytes of `text` and its terminator as an SQL blob literal.
std::string Utf16Blob(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string blob = "x'";
    for (const char c : text + '\0') {
        blob += kDigits[(c >> 4) & 0x0F];
        blob += kDigits[c & 0x0F];
        blob += "00";
    }
    return blob + "'";
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

void WriteRegText(const fs::path& path, Shape shape, int rows) {
    std::ofstream out(path);
    out << "Windows Registry Editor Version 5.00\n\n";
    if (shape == Shape::kValues) {
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Rows]\n";
        for (int i = 0; i < rows; ++i) {
            out << "\"Value" << Number(i) << "\"=\"text of value " << Number(i) << "\"\n";
        }
        return;
    }
    for (int i = 0; i < rows; ++i) {
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Rows\\Key" << Number(i) << "]\n";
    }
}

// The same rows for sqlite3, into a database made with the store's own schema and settings.
void WritePeerImport(const fs::path& path, const fs::path& schema, Shape shape, int rows) {
    std::ofstream out(path);
    out << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n";
    std::ifstream in(schema);
    for (std::string line; std::getline(in, line);) {
        if (line.find("sqlite_sequence") == std::string::npos) {
            out << line << "\n";
        }
    }
    out << "BEGIN;\n"
           "INSERT INTO reg_keys(id, parent, name, folded) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', "
           "'HKEY_LOCAL_MACHINE'), (2, 1, 'SOFTWARE', 'SOFTWARE'), (3, 2, 'Bench', 'BENCH'), "
           "(4, 3, 'Rows', 'ROWS');\n";
    for (int i = 0; i < rows; ++i) {
        if (shape == Shape::kValues) {
            const std::string name = "Value" + Number(i);
            out << "INSERT INTO reg_values(key, seq, name, folded, type, data) VALUES(4, " << i + 1 << ", '"
                << name << "', '" << Upper(name) << "', 1, " << Utf16Blob("text of value " + Number(i))
                << ");\n";
        } else {
            const std::string name = "Key" + Number(i);
            out << "INSERT INTO reg_keys(parent, name, folded) VALUES(4, '" << name << "', '" << Upper(name)
                << "');\n";
        }
    }
    out << "COMMIT;\n";
}

struct Figures {
    double import = 0;
    double peer_import = 0;
    double exported = 0;
    double peer_export = 0;
    bool ok = false;
};

Figures RunCase(const std::string& pwreg, Shape shape, int rows) {
    Figures figures;
    char pattern[] = "/tmp/registry bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return figures;
    }
    const fs::path base = pattern;
    const fs::path root = base / "machine";
    const fs::path peer = base / "peer.db";
    WriteRegText(base / "rows.reg", shape, rows);

    const bench::ChildRun import =
        bench::RunChild({pwreg, "--root", root.string(), "import", (base / "rows.reg").string()});
    const bench::ChildRun schema = bench::RunChild({"sqlite3", (root / "registry.db").string(), ".schema"},
                                                   "", (base / "schema.sql").string());
    WritePeerImport(base / "peer.sql", base / "schema.sql", shape, rows);
    const bench::ChildRun peer_import =
        bench::RunChild({"sqlite3", "-bail", peer.string()}, (base / "peer.sql").string());

    const bench::ChildRun exported =
        bench::RunChild({pwreg, "--root", root.string(), "export", "HKLM\\SOFTWARE\\Bench\\Rows"}, "",
                        (base / "exported.reg").string());
    const char* query =
        shape == Shape::kValues
            ? "SELECT name, type, hex(data) FROM reg_values WHERE key = (SELECT id FROM reg_keys WHERE "
              "folded = 'ROWS') ORDER BY seq"
            : "SELECT name FROM reg_keys WHERE parent = (SELECT id FROM reg_keys WHERE folded = 'ROWS') "
              "ORDER BY folded";
    const bench::ChildRun peer_export = bench::RunChild({"sqlite3", (root / "registry.db").string(), query});

    figures.ok = import.ok && schema.ok && peer_import.ok && exported.ok && peer_export.ok;
    figures.import = import.seconds;
    figures.peer_import = peer_import.seconds;
    figures.exported = exported.seconds;
    figures.peer_export = peer_export.seconds;
    std::error_code error;
    fs::remove_all(base, error);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pwreg = PWREG_PROGRAM;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pwreg") == 0 && i + 1 < argc) {
            pwreg = argv[++i];
        } else {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (sizes.empty()) {
        sizes = {10000, 50000};
    }
    std::printf("%-8s %7s | %9s %9s %7s | %9s %9s %7s\n", "shape", "rows", "import s", "sqlite3 s", "ratio",
                "export s", "sqlite3 s", "ratio");
    for (const Shape shape : {Shape::kValues, Shape::kSubKeys}) {
        for (const int rows : sizes) {
            const Figures f = RunCase(pwreg, shape, rows);
            std::printf("%-8s %7d | %9.3f %9.3f %7.2f | %9.3f %9.3f %7.2f%s\n",
                        shape == Shape::kValues ? "values" : "sub-keys", rows, f.import, f.peer_import,
                        f.import / f.peer_import, f.exported, f.peer_export, f.exported / f.peer_export,
                        f.ok ? "" : "  (a run failed)");
            std::fflush(stdout);
        }
    }
    return 0;
}
