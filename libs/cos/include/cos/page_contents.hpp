#pragma once
// The decoded content streams of one page, under a shared decode budget.

#include <vector>

#include "cos/object.hpp"

namespace quillet::cos {

class Document;
struct DecodeBudget;

// One entry per content stream of a page's Contents value (a stream, or an
// array of streams; references are followed by number): its decoded bytes or
// the error that stopped its decoding. Elements that are not streams get no
// entry; anything else gives an empty list. Every decode is charged to the
// budget, and a failure does not stop the streams after it.
std::vector<Result<Bytes>> page_contents(DecodeBudget& budget, const Document& doc, const Object& contents);

}  // namespace quillet::cos
