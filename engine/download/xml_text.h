#pragma once

#include <string>
#include <string_view>

#include "engine/catalog/xml_text.h"

// The download documents' names for the engine's text escaping (engine/catalog/xml_text.h).
inline std::string EscapeDocumentText(std::string_view text) {
    return EscapeXmlText(text);
}
inline std::string UnescapeDocumentText(std::string_view text) {
    return UnescapeXmlText(text);
}
