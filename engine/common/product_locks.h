#pragma once

#include <filesystem>

// The instance locks of the product's programs, in the current machine's runtime folder. The client's
// lock also stands for "a program works on the product folder": the harness holds it while it changes
// the folder, and the agent counts it as the client running.
std::filesystem::path AgentLockFile();
std::filesystem::path ClientLockFile();
std::filesystem::path HelpViewerLockFile();
