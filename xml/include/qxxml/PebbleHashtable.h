#pragma once

// Reading side of the attribute table a start tag hands to QXHandler::startElement. The table stays
// the scanner's: a handler reads it during the call and keeps copies of what it needs.

#include "qxxml/export.h"

struct PebbleHashtable;

// Number of {name, value} pairs; 0 for a missing table.
QXXML_API int HashtableCount(const PebbleHashtable* table);
// Writes the names in pair order into names[0 .. HashtableCount(table)-1]; returns the count.
QXXML_API int HashtableKeys(const PebbleHashtable* table, const char** names);
// Value of the pair with this name; none for a missing name or no such pair.
QXXML_API const char* HashtableGet(const PebbleHashtable* table, const char* name);
// 1 when a pair with this name exists, else 0 (also for a missing name).
QXXML_API int HashtableContains(const PebbleHashtable* table, const char* name);
