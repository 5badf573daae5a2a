#pragma once

// The program's form of the language table: the client, the notifier and the help viewer use kClient;
// the agent's table names 0x04 "CHINESE" and has no Chinese (Taiwan) row.
enum class LanguageTable { kClient, kAgent };

// Id 0x99 stands for Chinese (Taiwan) in the client's table.
inline constexpr int kTraditionalChineseLanguage = 0x99;

// Stores the OS user-interface language as a primary language id (the low byte of the Windows id),
// or 0x99 for Chinese (Taiwan) in the client's form; 0 when it cannot be found. Returns 1.
int GetOSLanguage(int& id, LanguageTable table = LanguageTable::kClient);

// The upper-case name of a language id, or nullptr when the table has no row for it.
const char* GetLanguageName(int id, LanguageTable table = LanguageTable::kClient);
