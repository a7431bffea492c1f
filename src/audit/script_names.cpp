#include "audit/script_names.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "text/path_form.h"
#include "text/utf8.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

bool isSoundTag(std::string_view name) {
  return name == "playse" || name == "se" || name == "fadeinse";
}

bool isBgmTag(std::string_view name) {
  return name == "playbgm" || name == "bgm" || name == "fadeinbgm";
}

// A storage value that the game evaluates ("&f.bgm") names no file here.
bool isComputedStorage(const TagAttribute& attribute) {
  if (attribute.name != "storage") return false;
  const std::size_t first = skipBlanks(attribute.value, 0);
  return first < attribute.value.size() && attribute.value[first] == '&';
}

// A voice pattern holds "{...}" groups, none with a folder separator in it.
bool hasOnlyPatternGroups(std::string_view name) {
  bool any = false;
  for (std::size_t open = name.find('{'); open != std::string_view::npos;
       open = name.find('{', open + 1)) {
    const std::size_t close = name.find('}', open + 1);
    if (close == std::string_view::npos) return false;
    if (name.substr(open, close - open).find_first_of("/\\") != std::string_view::npos) {
      return false;
    }
    any = true;
    open = close;
  }
  return any;
}

// Return `form` with each "{...}" group cut down to "{}", the mark of text
// that may stand there.
std::string collapsedGroups(std::string_view form) {
  std::string collapsed;
  for (std::size_t i = 0; i < form.size(); ++i) {
    collapsed.push_back(form[i]);
    if (form[i] != '{') continue;
    const std::size_t close = form.find('}', i + 1);
    if (close == std::string_view::npos) break;
    collapsed.push_back('}');
    i = close;
  }
  return collapsed;
}

// Return true when `step` (no "/") matches `pattern`, where each "{}" stands
// for any text: the first and last pieces fix both ends, and each piece
// between is taken at its first place after the one before.
bool matchesStep(std::string_view pattern, std::string_view step) {
  std::size_t gap = pattern.find("{}");
  if (gap == std::string_view::npos) return pattern == step;
  const std::string_view head = pattern.substr(0, gap);
  const std::string_view tail = pattern.substr(pattern.rfind("{}") + 2);
  if (step.size() < head.size() + tail.size() || step.substr(0, head.size()) != head ||
      step.substr(step.size() - tail.size()) != tail) {
    return false;
  }
  std::size_t at = head.size();
  const std::size_t stop = step.size() - tail.size();
  for (;;) {
    const std::size_t next = pattern.find("{}", gap + 2);
    if (next == std::string_view::npos) return true;
    const std::string_view piece = pattern.substr(gap + 2, next - gap - 2);
    const std::size_t found = step.substr(0, stop).find(piece, at);
    if (found == std::string_view::npos) return false;
    at = found + piece.size();
    gap = next;
  }
}

// Return true when the key form `key` matches the pattern form `pattern`
// step by step: no "{}" stands for a "/".
bool matchesPattern(std::string_view pattern, std::string_view key) {
  for (;;) {
    const std::size_t patternEnd = pattern.find('/');
    const std::size_t keyEnd = key.find('/');
    if ((patternEnd == std::string_view::npos) != (keyEnd == std::string_view::npos)) {
      return false;
    }
    if (!matchesStep(pattern.substr(0, patternEnd), key.substr(0, keyEnd))) return false;
    if (patternEnd == std::string_view::npos) return true;
    pattern.remove_prefix(patternEnd + 1);
    key.remove_prefix(keyEnd + 1);
  }
}

// Call `take` with the text after each step "SOUND" or "BGM" of the form
// `form` that has steps after it: "../bgm/town.ogg" and "data/bgm/town.ogg"
// load bgm/town.ogg, which a scenario names as "town.ogg".
template <typename Take>
void forEachAudioFolderRest(std::string_view form, Take take) {
  std::size_t start = 0;
  for (std::size_t slash = form.find('/'); slash != std::string_view::npos;
       slash = form.find('/', start)) {
    const std::string_view step = form.substr(start, slash - start);
    if (step == "SOUND" || step == "BGM") take(form.substr(slash + 1));
    start = slash + 1;
  }
}

}  // namespace

TagAttributeReader::TagAttributeReader(std::string_view inner) : inner_(inner), pos_(0) {
  while (pos_ < inner_.size() && !isBlank(inner_[pos_])) ++pos_;  // the tag name
}

bool TagAttributeReader::next(TagAttribute& attribute) {
  for (;;) {
    pos_ = skipBlanks(inner_, pos_);
    if (pos_ >= inner_.size()) return false;
    const std::size_t nameStart = pos_;
    while (pos_ < inner_.size() && !isBlank(inner_[pos_]) && inner_[pos_] != '=') ++pos_;
    attribute.name = inner_.substr(nameStart, pos_ - nameStart);
    const std::size_t equals = skipBlanks(inner_, pos_);
    if (equals >= inner_.size() || inner_[equals] != '=') continue;  // a bare name
    const std::size_t valueStart = skipBlanks(inner_, equals + 1);
    if (valueStart < inner_.size() && (inner_[valueStart] == '"' || inner_[valueStart] == '\'')) {
      const std::size_t close = inner_.find(inner_[valueStart], valueStart + 1);
      const std::size_t end = close == std::string_view::npos ? inner_.size() : close;
      attribute.value = inner_.substr(valueStart + 1, end - valueStart - 1);
      attribute.quoted = true;
      pos_ = close == std::string_view::npos ? end : close + 1;
      return true;
    }
    std::size_t end = valueStart;
    while (end < inner_.size() && !isBlank(inner_[end]) && inner_[end] != ']') ++end;
    attribute.value = inner_.substr(valueStart, end - valueStart);
    attribute.quoted = false;
    pos_ = end < inner_.size() && inner_[end] == ']' ? end + 1 : end;
    return true;
  }
}

ScriptNames::ScriptNames(const std::vector<ListedFile>& soundFiles,
                         const std::vector<ListedFile>& bgmFiles)
    : namedSound_(soundFiles.size(), false), namedBgm_(bgmFiles.size(), false) {
  std::uint32_t index = 0;
  for (const std::vector<ListedFile>* side : {&soundFiles, &bgmFiles}) {
    for (const ListedFile& file : *side) {
      // A key that is not Unicode (a lone surrogate from a Windows name)
      // stands as U+FFFD: the lookup may then keep more, never less.
      form_.clear();
      appendNameForm(encodeUtf8Lossy(file.key), form_);
      if (!form_.empty()) {
        keys_[form_].push_back(index);
        formLengths_.set(std::min<std::size_t>(form_.size(), 255));
      }
      ++index;
    }
  }
}

void ScriptNames::noteLine(std::string_view line) {
  line_ = line.data();
  lineSize_ = line.size();
  runs_.clear();
  noteQuotedRuns(line, '"');
  noteQuotedRuns(line, '\'');
  std::sort(runs_.begin(), runs_.end());
  const std::size_t first = skipBlanks(line, 0);
  if (first < line.size() && line[first] == '@') {
    const std::string_view inner = line.substr(first + 1);
    noteTag(inner, inner.substr(0, inner.find_first_of(" \t")));
  }
}

void ScriptNames::noteTag(std::string_view inner, std::string_view tagName) {
  // Most tags ([l], [p], [cm]) have no attribute at all.
  if (inner.size() == tagName.size() || inner.find('=') == std::string_view::npos) return;
  TagAttributeReader reader(inner);
  TagAttribute attribute;
  while (reader.next(attribute)) {
    // The voice tag's file name is a pattern even without an extension.
    const bool pattern = attribute.name == "vostorage";
    // A quoted value is most often a quoted run of its line as well.
    if (pattern || !attribute.quoted || !isTakenRun(attribute.value)) {
      noteName(attribute.value, pattern);
    }
    // A macro parameter "%name|default" falls back to its default.
    if (!attribute.value.empty() && attribute.value.front() == '%') {
      const std::size_t bar = attribute.value.find('|');
      if (bar != std::string_view::npos) noteName(attribute.value.substr(bar + 1));
    }
    if (isComputedStorage(attribute)) {
      if (isSoundTag(tagName)) computedSound_ = true;
      if (isBgmTag(tagName)) computedBgm_ = true;
    }
  }
}

void ScriptNames::noteQuotedRuns(std::string_view line, char quote) {
  for (std::size_t open = line.find(quote); open != std::string_view::npos;) {
    const std::size_t close = line.find(quote, open + 1);
    if (close == std::string_view::npos) return;
    noteName(line.substr(open + 1, close - open - 1));
    runs_.emplace_back(open + 1, close);
    open = line.find(quote, close + 1);
  }
}

bool ScriptNames::isTakenRun(std::string_view value) const {
  // A value whose quote is not closed in its tag starts where a run starts,
  // and ends before it.
  const std::less<const char*> before;
  if (before(value.data(), line_) || !before(value.data(), line_ + lineSize_)) return false;
  const auto start = static_cast<std::size_t>(value.data() - line_);
  const auto found = std::lower_bound(runs_.begin(), runs_.end(),
                                      std::pair<std::size_t, std::size_t>(start, 0));
  return found != runs_.end() && found->first == start &&
         found->second == start + value.size();
}

void ScriptNames::noteName(std::string_view name, bool pattern) {
  if (name.empty() || keys_.empty()) return;
  if (name.find('{') != std::string_view::npos &&
      (pattern || (name.size() > 4 && isAudioExtension(name.substr(name.size() - 4))))) {
    notePattern(name);
  }
  // Most values are plain ASCII words (numbers, flags, names without a
  // folder): a form of a length that no key has is passed over before it
  // is made.
  const std::size_t plainLength = plainNameFormLength(name);
  if (plainLength != std::string::npos) {
    if (!hasFormLength(plainLength)) return;
    assignPlainNameForm(name, plainLength, form_);
    lookUp(form_);
    return;
  }
  form_.clear();
  appendNameForm(name, form_);
  lookUp(form_);
  forEachAudioFolderRest(form_, [this](std::string_view rest) { lookUp(rest); });
  // A huge name ("x/../" many times over) may still name a file, but its
  // buffer is not kept for the rest of the run.
  if (form_.capacity() > (1 << 16)) form_ = std::string();
}

void ScriptNames::notePattern(std::string_view name) {
  if (!hasOnlyPatternGroups(name)) return;
  const std::string form = collapsedGroups(nameForm(name));
  patterns_.insert(form);
  forEachAudioFolderRest(form, [this](std::string_view rest) { patterns_.emplace(rest); });
}

void ScriptNames::lookUp(std::string_view form) {
  if (form.empty() || !hasFormLength(form.size())) return;
  const auto found = keys_.find(form);  // FormHash: no string is built
  if (found != keys_.end()) markNamed(found->second);
}

void ScriptNames::markNamed(const std::vector<std::uint32_t>& indices) {
  for (const std::uint32_t index : indices) {
    if (index < namedSound_.size()) {
      namedSound_[index] = true;
    } else {
      namedBgm_[index - namedSound_.size()] = true;
    }
  }
}

void ScriptNames::matchPatterns() {
  if (patterns_.empty()) return;
  for (const auto& [form, indices] : keys_) {
    for (const std::string& pattern : patterns_) {
      if (matchesPattern(pattern, form)) {
        markNamed(indices);
        break;
      }
    }
  }
  patterns_.clear();
}
