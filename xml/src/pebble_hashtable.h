#pragma once

#include <cstddef>

#include "qxxml/PebbleHashtable.h"

// Attribute table of one start tag (its reading functions are public, qxxml/PebbleHashtable.h): {name, value}
// pairs in the order they were added, names unique. The table owns its texts (heap texts from
// DuplicateString, freed with delete[]). Lookups are linear while the table is small and go through a hash
// index once it grows, so a tag with very many attributes stays linear overall.

// New empty table with room for 10 pairs; none when memory runs out.
PebbleHashtable* HashtableCreate();
// Appends the pair and takes ownership of both texts: 0. -1 (the caller keeps the texts) when a text is
// missing, the name is already in the table, or memory runs out while growing. A full table grows by 10
// pairs, or by half its capacity once that is more.
int HashtablePut(PebbleHashtable* table, char* name, char* value);
// Number of pairs the table holds before it has to grow.
int HashtableCapacity(const PebbleHashtable* table);
// Empties the table; with freeTexts set its names and values are freed, otherwise they now belong to
// whoever kept copies of the pointers. The capacity goes back to 10.
void HashtableReset(PebbleHashtable* table, int freeTexts);
// Frees every text, the pairs and the table; nothing for a missing table.
void HashtableFree(PebbleHashtable* table);
