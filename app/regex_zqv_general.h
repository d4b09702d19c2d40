// RegExZQVGeneral: the first match of a pattern in a text, through the
// regular-expression plug-in's RegExZQV class.
#pragma once

#include <cstdint>

#include "runtime/object.h"
#include "runtime/string.h"

namespace RegExZQVGeneral {

// The object of the latest search; nil until the first one. A search with
// the pattern and case of the one before goes on with the same object.
extern qx::Ref<qx::Object> r;

// Replaces the object in `r` by a new, configured RegExZQV object.
void makeRegExZQV(bool caseLess, bool unicodeCodePoints);

// The text of the first match of `pattern` in `text` that begins after the
// first `start` characters; "" when there is none, when either is empty, and
// when the pattern does not compile (after a message box saying why).
qx::String RegExZQV_MatchStr(const qx::String& text, const qx::String& pattern, std::int32_t start,
                             bool caseLess);

// Releases the object in `r` at the end of the run.
void r__Exit();

}  // namespace RegExZQVGeneral
