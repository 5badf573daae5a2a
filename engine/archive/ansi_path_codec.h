#pragma once

#include <string>
#include <string_view>

// The encoded ANSI form that carries a UTF-16 path through the cabinet decoder's narrow paths. A unit up to
// 255 is one byte of that value; a run of units above 255 is '<', the run's bits in base64 (16 bits a unit,
// most significant first, the last group filled with zero bits) and '>'. A literal '<' is written "<>".
std::string EncodeAnsiPath(std::u16string_view path);

// The UTF-16 path back from its encoded form. Inside a run a byte outside the alphabet ends the run and is
// taken as itself.
std::u16string DecodeAnsiPath(std::string_view encoded);

// True when the encoded text holds a run, that is a unit above 255.
bool HoldsEncodedRun(std::string_view encoded);
