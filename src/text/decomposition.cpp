/*
 * Produces the canonical decomposition of UTF-8 text, writing the result to a caller's string.
 * appendDecomposed walks the input: ASCII bytes and bytes that do not scan as UTF-8 are copied
 * straight through, and each decoded character goes to a Decomposer. The Decomposer expands Hangul
 * syllables by arithmetic and other characters by table lookup, then sends every resulting part
 * through addPart. Parts with a nonzero combining class wait in a buffer until a starter, a raw
 * byte or the final flush writes them out sorted by class.
 */
#include "text/decomposition.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "text/utf8.h"

namespace {

struct Decomposition {
  char32_t character;
  std::uint16_t first;  // index of its first part in decompositionParts
  std::uint8_t count;
};

struct CombiningClass {
  char32_t character;
  std::uint8_t value;
};

#include "text/decomposition_table.inc"

// Hangul syllables decompose by formula, not by table.
constexpr char32_t hangulFirst = 0xAC00;
constexpr char32_t hangulCount = 11172;
constexpr char32_t leadingFirst = 0x1100;
constexpr char32_t vowelFirst = 0x1161;
constexpr char32_t trailingFirst = 0x11A7;
constexpr char32_t vowelCount = 21;
constexpr char32_t trailingCount = 28;

int combiningClass(char32_t c) {
  // Characters below U+0300 count as class 0 without a search.
  if (c < 0x300) return 0;  // no mark comes earlier
  const auto found = std::lower_bound(
      std::begin(combiningClasses), std::end(combiningClasses), c,
      [](const CombiningClass& entry, char32_t value) { return entry.character < value; });
  // A character missing from the table is a starter (class 0).
  return found != std::end(combiningClasses) && found->character == c ? found->value : 0;
}

// Collects the decomposed characters, holding back a run of marks until the
// next starter ends it, so that the run can be put in order first.
class Decomposer {
 public:
  explicit Decomposer(std::string& out) : out_(out) {}

  void add(char32_t c) {
    // char32_t is unsigned, so a character below U+AC00 wraps to a huge value, and one comparison
    // covers both ends of the syllable range.
    if (c - hangulFirst < hangulCount) {
      const char32_t index = c - hangulFirst;
      // Example: U+D55C gives index 10588; 10588 / 588 = 18 gives leading U+1112, (10588 % 588) /
      // 28 = 0 gives vowel U+1161, and 10588 % 28 = 4 gives trailing U+11AB.
      addPart(leadingFirst + index / (vowelCount * trailingCount));
      addPart(vowelFirst + index % (vowelCount * trailingCount) / trailingCount);
      // A remainder of 0 means the syllable has no trailing jamo, so only two parts are added.
      if (index % trailingCount != 0) addPart(trailingFirst + index % trailingCount);
      return;
    }
    const auto found = c < 0xC0 ? std::end(decompositions)
                                : std::lower_bound(std::begin(decompositions),
                                                   std::end(decompositions), c,
                                                   [](const Decomposition& entry,
                                                      char32_t value) {
                                                     return entry.character < value;
                                                   });
    if (found == std::end(decompositions) || found->character != c) {
      addPart(c);
      return;
    }
    // Parts go to addPart, not add, so they are not looked up again; any marks among them join the
    // pending run.
    for (std::size_t i = 0; i < found->count; ++i) addPart(decompositionParts[found->first + i]);
  }

  // Copy a byte that is no UTF-8; it ends a run of marks like a starter.
  void addByte(char byte) {
    flush();
    out_.push_back(byte);
  }

  void flush() {
    if (marks_.empty()) return;
    // The sort is stable, so marks of equal class keep their input order: a+U+0301+U+0300 stays as
    // it is, while a+U+0307+U+0323 becomes a+U+0323+U+0307.
    std::stable_sort(marks_.begin(), marks_.end(),
                     [](const Mark& a, const Mark& b) { return a.combiningClass < b.combiningClass; });
    for (const Mark& mark : marks_) appendUtf8(mark.character, out_);
    marks_.clear();
  }

 private:
  struct Mark {
    int combiningClass;
    char32_t character;
  };

  void addPart(char32_t c) {
    const int value = combiningClass(c);
    if (value != 0) {
      marks_.push_back({value, c});
      return;
    }
    flush();
    appendUtf8(c, out_);
  }

  // Held by reference, so the Decomposer must not outlive the caller's string.
  std::string& out_;
  std::vector<Mark> marks_;
};

}  // namespace

void appendDecomposed(std::string_view utf8, std::string& out) {
  Decomposer decomposer(out);
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      // An ASCII character is a starter, so any pending marks are written before it.
      decomposer.flush();
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const int length = scanUtf8Sequence(utf8.substr(i), codePoint);
    // A nonpositive length is handled as a single byte that is not UTF-8, and the scan advances by
    // one byte only.
    if (length <= 0) {
      decomposer.addByte(utf8[i]);
      ++i;
      continue;
    }
    decomposer.add(codePoint);
    i += static_cast<std::size_t>(length);
  }
  // Without this flush, marks at the end of the input would be lost.
  decomposer.flush();
}

std::string decomposed(std::string_view utf8) {
  std::string out;
  appendDecomposed(utf8, out);
  return out;
}
