#pragma once

#include <qxxml/QXDom.h>

// Creates an element `tag_name` in `document`, gives it `text` as content when `text` is not null, and
// appends it as the last child of `parent`. Returns the element, or null (with nothing left behind) for a
// null document, parent or tag name, or when `parent` does not take the element.
QXElement* AppendChildElement(QXDocument* document, const char* tag_name, QXNode* parent, const char* text);
