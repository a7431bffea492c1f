#pragma once

// The names that scenario lines give to audio files in every form the game
// reads them: a value in any quoting, of any tag or attribute, on an "@"
// line, in a script expression or as a macro parameter's default, spelled
// and folded as Windows opens a file, in any canonically equivalent form
// (macOS keeps names decomposed), with or without its audio extension, as a
// voice-number pattern, and past a "sound" or "bgm" folder step. A file
// that such a name may stand for must not be deleted as unused.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inputs/audio_inventory.h"

// One attribute of a tag: name=value, blanks allowed around "=".
struct TagAttribute {
  std::string_view name;
  std::string_view value;  // without its quotes
  bool quoted = false;
};

// Reads the attributes that follow the tag name in a tag's inner text (or in
// an "@" line after its "@"). A value that opens with a double or single
// quote runs to the next such quote, or to the end without one; any other
// value runs to the next blank, tab or "]". A name without "=" has no value
// and is passed over.
class TagAttributeReader {
 public:
  explicit TagAttributeReader(std::string_view inner);
  // Set `attribute` to the next attribute and return true; false at the end.
  bool next(TagAttribute& attribute);

 private:
  std::string_view inner_;
  std::size_t pos_;
};

class ScriptNames {
 public:
  // Know no key: nothing is ever named.
  ScriptNames() = default;
  // Know the keys of both inventories, in their order.
  ScriptNames(const std::vector<ListedFile>& soundFiles,
              const std::vector<ListedFile>& bgmFiles);

  // Return true when there is a key that a name could stand for.
  bool hasKeys() const { return !keys_.empty(); }

  // Take the names that the scenario line `line` (UTF-8) gives: the text
  // between each odd and the following even double quote, the same for
  // single quotes, and, on a line whose first non-blank character is "@",
  // the values read as those of a tag.
  void noteLine(std::string_view line);

  // Take the names that the attribute values of a tag give, `inner` being
  // its text between the brackets and `tagName` its first word.
  void noteTag(std::string_view inner, std::string_view tagName);

  // Mark every key that a voice pattern taken so far stands for: each
  // "{...}" of the pattern for any text without "/" ("alice_{number}.ogg"
  // names alice_1.ogg and alice_12.ogg). Patterns are few, so they are
  // matched once, after the last line.
  void matchPatterns();

  // Return, for each key of the sound inventory or of the BGM inventory, in
  // its order, whether a name taken so far stands for it. Empty while no
  // key is known.
  const std::vector<bool>& namedSound() const { return namedSound_; }
  const std::vector<bool>& namedBgm() const { return namedBgm_; }

  // Return true when a sound tag (playse, se, fadeinse) or a BGM tag
  // (playbgm, bgm, fadeinbgm) gave a storage value that begins with "&", a
  // name that the game computes when it runs.
  bool hasComputedSound() const { return computedSound_; }
  bool hasComputedBgm() const { return computedBgm_; }

 private:
  // Hashes a form given as any string view, so that a lookup builds no string.
  struct FormHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view form) const {
      return std::hash<std::string_view>()(form);
    }
  };

  void noteQuotedRuns(std::string_view line, char quote);
  // Return true when `value` is a quoted run that noteLine has taken: the
  // same start and the same end.
  bool isTakenRun(std::string_view value) const;
  // Take `name`, and when it is a voice pattern (`pattern`: the value of
  // "vostorage"; or a name with an audio extension) holding "{...}"
  // groups, take it as a pattern as well.
  void noteName(std::string_view name, bool pattern = false);
  void notePattern(std::string_view name);
  // Mark the keys whose form is `form`.
  void lookUp(std::string_view form);
  void markNamed(const std::vector<std::uint32_t>& indices);
  bool hasFormLength(std::size_t length) const {
    return formLengths_.test(std::min<std::size_t>(length, 255));
  }

  // By form, the keys in the order of both inventories: sound, then BGM.
  std::unordered_map<std::string, std::vector<std::uint32_t>, FormHash, std::equal_to<>> keys_;
  std::bitset<256> formLengths_;  // the lengths of the forms in keys_, 255 for longer
  std::vector<bool> namedSound_;
  std::vector<bool> namedBgm_;
  // The forms of the voice patterns taken, each "{...}" cut to "{}".
  std::set<std::string> patterns_;
  bool computedSound_ = false;
  bool computedBgm_ = false;
  std::string form_;
  // The line that noteLine took last, and where its quoted runs start and end.
  const char* line_ = nullptr;
  std::size_t lineSize_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
};
