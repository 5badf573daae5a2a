#pragma once

// Symbols of the public classes are exported from libQXXML.so; everything else stays hidden.
#define QXXML_API __attribute__((visibility("default")))
