#pragma once
// Accents that a page draws as glyphs of their own (TeX's OT1 accents, math
// accents, old typesetters) joined to the letter they sit on, so that copy
// and search see "é" and not "e´".

#include "text/page_text.hpp"

namespace quillet::text {

// Merges every accent glyph into the neighbour on its line that it is drawn
// over (or under): that glyph's text becomes NFC(base + marks), the accent
// glyph leaves all three lists. Pages whose lists differ in length are left
// as they are.
void compose_diacritics(PageText& page);

}  // namespace quillet::text
