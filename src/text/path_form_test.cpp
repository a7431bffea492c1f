#include "text/path_form.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/case_fold.h"

TEST(PathForm, GivesOneFormToEverySpellingWindowsOpensAlike) {
  const struct {
    const char* spelling;
    const char* form;
  } cases[] = {
      {"./a.ogg", "A.OGG"},          {"se//b.ogg", "SE/B.OGG"},
      {"x/../c.ogg", "C.OGG"},       {"d.ogg ", "D.OGG"},
      {"e.ogg.", "E.OGG"},           {"se./f.ogg", "SE/F.OGG"},
      {"se\\g.ogg", "SE/G.OGG"},     {"/h.ogg/", "H.OGG"},
      {"../i.ogg", "../I.OGG"},      {"a/../../j.ogg", "../J.OGG"},
      {"a/b/..", "A"},               {"..../. ./k", "K"},
      {"", ""},                      {"ドアａ.ogg", "ト\u3099アＡ.OGG"},
      {"Épée/дверь/θεμα", "E\u0301PE\u0301E/ДВЕРЬ/ΘΕΜΑ"},
      {"\xFF" "a", "\xFF" "A"},  // a byte that is no UTF-8 stays
      // Canonically equivalent names have one form; compatibility mappings
      // (half-width kana, ligatures) are not applied.
      {"ガ/한/가", "カ\u3099/\u1112\u1161\u11AB/\u1100\u1161"},
      {"a\u0307\u0323", "A\u0323\u0307"},  {"\u1E69", "S\u0323\u0307"},
      {"a\u0301\u0300", "A\u0301\u0300"},  {"\u212B", "A\u030A"},
      {"ｶﾞ\uFB01", "ｶﾞ\uFB01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathForm(c.spelling), c.form) << c.spelling;
  }
  std::string appended = "keep/";
  appendPathForm("x/../..", appended);
  EXPECT_EQ(appended, "keep/..");  // nothing before what it appends is dropped
}

TEST(CaseFold, MapsTheBasicPlaneToSimpleUpperCaseOnly) {
  const struct {
    char32_t c;
    char32_t folded;
  } cases[] = {
      {U'a', U'A'},          {U'Z', U'Z'},           {U'1', U'1'},
      {U'\u00E9', U'\u00C9'},  // é
      {U'\u00FF', U'\u0178'},  // ÿ
      {U'\u0434', U'\u0414'},  // д
      {U'\u03B8', U'\u0398'},  // θ
      {U'\u03C2', U'\u03A3'},  // final sigma
      {U'\uFF41', U'\uFF21'},  // full-width a
      {U'\u0131', U'I'},       // dotless i
      {U'\u00DF', U'\u00DF'},  // sharp s: its upper case is two characters
      {U'\u1F80', U'\u1F88'},  // its simple mapping, not the full one
      {U'\u3042', U'\u3042'},  // あ
      {U'\U00010428', U'\U00010428'},  // outside the plane: unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned long>(foldCase(c.c)), static_cast<unsigned long>(c.folded))
        << static_cast<unsigned long>(c.c);
  }
  EXPECT_EQ(foldCase(std::wstring(L"se/Door\u00E9\U00010428.ogg")),
            std::wstring(L"SE/DOOR\u00C9\U00010428.OGG"));
}

TEST(NameForm, QuickRoadForPlainNamesAgreesWithTheWholeForm) {
  // Names of letters, digits, dots and blanks around the audio extensions,
  // of every kind the quick road takes or refuses.
  const std::string pieces[] = {"a", "Z", "7", ".", " ", "_", "-", ".ogg", ".OGG", ".Mp3",
                                ".m4a", ".wav", ".txt", "/", "\\", "..", "ä", "{n}"};
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(1, 6);
  int quick = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    for (int i = count(random); i > 0; --i) name += pieces[pick(random)];
    const std::size_t length = plainNameFormLength(name);
    if (length == std::string::npos) continue;
    ++quick;
    std::string form;
    assignPlainNameForm(name, length, form);
    EXPECT_EQ(form, nameForm(name)) << name;
  }
  EXPECT_GT(quick, 1000);  // the quick road was taken often enough to tell
}
