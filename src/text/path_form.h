#pragma once

// The one form of the many spellings under which Windows opens one relative
// path, for telling on paper whether two names lead to the same file.

#include <string>
#include <string_view>

// Append to `out` the form of the relative path `utf8`: every "\" read as
// "/"; each step without its trailing dots and blanks, except the steps "."
// and ".."; empty and "." steps dropped; ".." dropping the step before it,
// and kept where no step is left to drop; the steps joined by "/", every
// step decomposed by appendDecomposed and then folded by foldCase, so that
// canonically equivalent names have one form. Touches no file.
void appendPathForm(std::string_view utf8, std::string& out);

// Return the form of appendPathForm for `utf8`.
std::string pathForm(std::string_view utf8);

// Append to `out` the form under which a name in a script stands for audio
// files: its path form without a final audio extension (the engine adds the
// extension it plays), so that one form covers every extension of a stem.
void appendNameForm(std::string_view utf8, std::string& out);

// Return the form of appendNameForm for `utf8`.
std::string nameForm(std::string_view utf8);

// Return the length of the name form of `utf8` when `utf8` is a plain name:
// ASCII, without "/" or "\", not empty and not ending in "." or " ". Its
// name form is then its first that many bytes in ASCII upper case (see
// assignPlainNameForm). Return std::string::npos for any other name.
std::size_t plainNameFormLength(std::string_view utf8);

// Set `out` to the name form of the plain name `utf8`, whose form has
// `length` bytes (see plainNameFormLength): the quick road for the most
// common names, which builds nothing before the length is known.
void assignPlainNameForm(std::string_view utf8, std::size_t length, std::string& out);

// Return true when `ext`, from its dot, is ".ogg", ".mp3", ".m4a" or ".wav"
// in any letter case as foldCase folds it: the extensions of audio files.
bool isAudioExtension(std::string_view ext);
