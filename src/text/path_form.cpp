/*
 * Reduces a relative path to one comparable form by splitting it into steps, trimming and dropping
 * steps, and resolving "..". Each remaining step is decomposed when it is not ASCII, then
 * case-folded. Name forms then cut a final audio extension from the path form. The plain-name
 * functions skip building the full form for ASCII names with no separator and no trailing dot or
 * blank.
 */
#include "text/path_form.h"

#include <algorithm>

#include "text/case_fold.h"
#include "text/decomposition.h"

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t withoutAudioExtension(std::string_view form) {
  // The size must be greater than 4, so a name that is only ".ogg" keeps its extension.
  if (form.size() > 4 && isAudioExtension(form.substr(form.size() - 4))) {
    return form.size() - 4;
  }
  return form.size();
}

}  // namespace

void appendPathForm(std::string_view utf8, std::string& out) {
  // Everything before base belongs to the caller and is never dropped by "..".
  const std::size_t base = out.size();
  std::size_t kept = 0;  // steps in `out` that a ".." may drop
  std::string decomposedStep;
  std::size_t start = 0;
  // The loop runs while start is at most the size, so the step after the last separator is
  // handled, including an empty one.
  while (start <= utf8.size()) {
    std::size_t end = utf8.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view step = utf8.substr(start, end - start);
    start = end + 1;
    if (step == "..") {
      if (kept > 0) {
        --kept;
        const std::size_t slash = out.rfind('/');
        // The slash < base check stops a drop at the caller's text: with out "keep/X" and base 5,
        // the slash at 4 resizes to 5.
        out.resize(slash == std::string::npos || slash < base ? base : slash);
        continue;
      }
    } else if (step != ".") {
      // Windows drops what trails a name's last character that is no dot or blank.
      while (!step.empty() && (step.back() == '.' || step.back() == ' ')) {
        step.remove_suffix(1);
      }
    }
    if (step.empty() || step == ".") continue;
    if (out.size() > base) out.push_back('/');
    // A ".." reaches here only when nothing is kept; it is not counted in kept, so "a/../../j"
    // gives "../J".
    if (step == "..") {
      out.append("..");  // at the start, nothing to drop
      continue;
    }
    // Decomposing ASCII changes nothing, so the copy is skipped.
    if (isAscii(step)) {
      appendFolded(step, out);
    } else {
      decomposedStep.clear();
      appendDecomposed(step, decomposedStep);
      appendFolded(decomposedStep, out);
    }
    ++kept;
  }
}

std::string pathForm(std::string_view utf8) {
  std::string form;
  appendPathForm(utf8, form);
  return form;
}

bool isAudioExtension(std::string_view ext) {
  // Only ASCII letters fold to these four: no other character has an upper
  // case among their letters, so the test needs no table.
  if (ext.size() != 4 || ext[0] != '.') return false;
  const char folded[4] = {'.', asciiUpper(ext[1]), asciiUpper(ext[2]), asciiUpper(ext[3])};
  const std::string_view form(folded, 4);
  return form == ".OGG" || form == ".MP3" || form == ".M4A" || form == ".WAV";
}

void appendNameForm(std::string_view utf8, std::string& out) {
  const std::size_t base = out.size();
  appendPathForm(utf8, out);
  // Only the appended part is checked for an extension.
  out.resize(base + withoutAudioExtension(std::string_view(out).substr(base)));
}

std::string nameForm(std::string_view utf8) {
  std::string form;
  appendNameForm(utf8, form);
  return form;
}

std::size_t plainNameFormLength(std::string_view utf8) {
  // Trailing dots or blanks would be trimmed by the path form, so such names do not take the quick
  // road.
  if (utf8.empty() || utf8.back() == '.' || utf8.back() == ' ') return std::string::npos;
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '/' || c == '\\') {
      return std::string::npos;
    }
  }
  // Such a name is a single step that is neither trimmed nor decomposed.
  return withoutAudioExtension(utf8);
}

void assignPlainNameForm(std::string_view utf8, std::size_t length, std::string& out) {
  // The form is overwritten in place, so out's existing buffer can be reused.
  out.assign(utf8.substr(0, length));
  for (char& c : out) c = asciiUpper(c);
}
