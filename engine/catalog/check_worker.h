#pragma once

#include <functional>

#include "engine/catalog/catalog_search.h"
#include "engine/catalog/check_progress.h"
#include "engine/common/os_language.h"
#include "engine/common/test_mode.h"

// How the request values are gathered. The defaults are the client's form.
struct CatalogQueryOptions {
    // The agent reads the machine's model and serial also in test mode (where the test file's are sent).
    bool readModelInTestMode = false;
    // The language-name table; the agent's form also fails when the language cannot be found.
    LanguageTable languages = LanguageTable::kClient;
};

// Gathers the request values (OS, model and serial, language, test mode) and runs GetContentCatalog;
// 1 / 0. `test_mode` null: the process's.
int QueryContentCatalog(CatalogSearchContext& context, const TestMode* test_mode = nullptr,
                        const CatalogQueryOptions& options = {});

// The check worker: runs one check with `context` (its progress null: the process's), writes
// "Last Inquiry" when it succeeded, sets the final state and calls `ended` (the window's notice) when given.
// Returns 0.
int CheckForUpdatesThread(CatalogSearchContext context, const std::function<void()>& ended,
                          const TestMode* test_mode = nullptr);
