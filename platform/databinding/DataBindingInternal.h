// What the sources of the data-binding runtime share beyond their public headers. A helper two of
// them need lives here once: file-local helpers of one name would overload each other wherever a
// unity build puts their sources into one batch.
#pragma once

namespace altova {

// XML white space (the S production): space, tab, line feed, carriage return; for the document's
// code units (InputScreen) and for the characters of a value's text (ValueParsers) alike.
inline bool IsSpace(unsigned c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

} // namespace altova
