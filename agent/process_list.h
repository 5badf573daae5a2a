#pragma once

#include <string_view>

// 1 when the process list was read, found then 1 when a process runs whose executable has the file name of
// `path` (case ignored, with or without ".exe"); 0 when the list cannot be read (found 0). Blanks, tabs,
// line feeds and double quotes in the name are dropped. Executables are read from /proc/<pid>/exe, so long
// names are compared whole.
int IsProcessRunning(std::string_view path, int& found);
