#pragma once

#include <filesystem>
#include <string_view>

// 1 when the process list was read, found then 1 when a process runs whose executable has the file name of
// `path` (case ignored, with or without ".exe"); 0 when the list cannot be read (found 0). Blanks, tabs,
// line feeds and double quotes in the name are dropped. Executables are read from /proc/<pid>/exe, so long
// names are compared whole.
int IsProcessRunning(std::string_view path, int& found);

// As IsProcessRunning, but counts only processes whose executable is the program at the absolute path
// `installed` (the folder the same, the file name compared as above): a program of another folder with
// the same name is not it.
int IsInstalledProgramRunning(const std::filesystem::path& installed, int& found);
