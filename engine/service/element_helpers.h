#pragma once

#include <qxxml/QXDom.h>

// Element helpers of the engine's document writers.

// Creates `tag` in `document`, gives it `text` as content when not null and one attribute when
// `attribute_name` is not null, and appends it as the last child of `parent`. Null, with nothing
// created, for a null tag, document or parent, or when the parent refuses the element.
QXElement* AppendElementWithAttribute(const char* tag, QXDocument* document, QXNode* parent, const char* text,
                                      const char* attribute_name, const char* attribute_value);

// Creates `tag` in `document` and appends it to `parent` (a document as parent makes it the root). Null,
// with nothing created, for a null tag, parent or document, or when the parent refuses the element.
QXElement* AppendEmptyElement(const char* tag, QXNode* parent, QXDocument* document);
