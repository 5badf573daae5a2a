#pragma once

// Byte-string helpers shared by the DOM, the tree builder and the scanner.

// New heap copy (new[]) of a NUL-terminated text; the caller frees it with delete[]. Aborts on a null text.
char* DuplicateString(const char* src);
// Trims in place: trailing white space (IsSpaceChar) becomes NUL, then leading blank, LF, CR, TAB and VT
// are removed by moving the rest to the front once. Aborts on a null text.
void TrimString(char* src);
// 1 for the bytes 9 to 13 and 32, else 0; bytes from 128 on are never white space.
int IsSpaceChar(int c);
// 1 for ASCII digits and letters, else 0.
int IsAlnumChar(int c);
