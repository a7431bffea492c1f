#pragma once

// Canonical decomposition (NFD), for telling whether two names written in
// different normal forms are one name: macOS keeps "ガ" as "カ" + U+3099, and
// opens either spelling as the other. Compatibility mappings are not applied:
// half-width "ｶﾞ" stays as it is. The tables are generated from one copy of
// the Unicode data, so every build decomposes alike.

#include <string>
#include <string_view>

// Append to `out` the canonical decomposition of `utf8`: each character
// replaced, recursively, by its canonical decomposition mapping, Hangul
// syllables by their jamo, and each run of combining marks put in canonical
// order (stable by combining class). Bytes that are not UTF-8 are copied
// unchanged and end a run of marks. ASCII is copied as it is.
void appendDecomposed(std::string_view utf8, std::string& out);

// Return the decomposition of appendDecomposed for `utf8`.
std::string decomposed(std::string_view utf8);
