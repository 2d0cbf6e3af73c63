// A quick reader for the plain markup that is inserted into pages most often
// (a toolbar's mark after each result link is a few dozen spans, an image
// and a link): the full HTML parser takes about 80 microseconds for such a
// kilobyte, this reader a few.
//
// It reads only markup whose tree it knows the full parser builds the same
// way, and refuses everything else, so that the caller falls back to the
// parser:
//   - elements a, b, br, em, i, img, span and strong, their names in lower
//     case; br and img without end tag; no a inside an a;
//   - attributes as name="value": lower-case names of letters, digits and
//     "-", each name once, values without "&", "<", carriage returns or
//     control characters;
//   - text without "&", "<", carriage returns or control characters (tabs
//     and line feeds are fine);
//   - end tags that close the innermost open element; elements still open
//     at the end are closed there.
// No comments, declarations, character references or self-closing tags.
#pragma once

#include <libxml/tree.h>

#include <string_view>
#include <vector>

namespace quorvia::html {

// Builds the fragment's top-level nodes in doc (not linked anywhere) and
// returns true; returns false, building nothing, when the markup is not of
// the plain kind above.
bool ReadSimpleFragment(xmlDocPtr doc, std::string_view utf8, std::vector<xmlNodePtr>* nodes);

}  // namespace quorvia::html
