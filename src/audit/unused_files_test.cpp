/*
 * Tests writeUnusedFiles and deleteUnusedFile inside a TempProject. Each test writes files under
 * sound/ and bgm/ by relative path, builds an AuditState whose inventories come from `listed`, and
 * passes string streams as report and log, with a ConsoleCapture for std::wcout. It then checks
 * the exact lines written and which files survive. projectFolders turns the current folder into
 * the absolute folders of the run.
 */
#include "audit/unused_files.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "testing/temp_project.h"
#include "text/path_text.h"

namespace {

namespace fs = std::filesystem;

// `keys` of folder `dir` as the walk lists them.
std::vector<ListedFile> listed(const fs::path& dir, const std::vector<std::wstring>& keys) {
  std::vector<ListedFile> files;
  for (const std::wstring& key : keys) {
    std::error_code error;
    // walkedName is the key's own path, so keepingReason's spelling check passes. A key with no
    // file behind it gets no identity, since fileIdentity then fails.
    files.push_back({key, pathFromWide(key), platform::fileIdentity(dir / pathFromWide(key), error)});
  }
  return files;
}

// sound/a.ogg and bgm/b.ogg, listed and named by no tag.
AuditState oneUnusedFileOnEachSide() {
  writeBytes("sound/a.ogg", "x");
  writeBytes("bgm/b.ogg", "x");
  AuditState state;
  // Both used sets stay empty, so each side has exactly one unused key.
  state.soundFiles = listed("sound", {L"a.ogg"});
  state.bgmFiles = listed("bgm", {L"b.ogg"});
  return state;
}

AudioFolders projectFolders() {
  const fs::path root = fs::current_path();
  // The narrow strings appear only in the log line of a side whose inventory is empty.
  return {root / "sound", root / "bgm", (root / "sound").string(),
          (root / "bgm").string()};
}

}  // namespace

TEST(UnusedFiles, ListsWithoutTouchingAnythingWhenTheFlagIsOff) {
  TempProject project;
  writeBytes("sound/a.ogg", "x");
  writeBytes("sound/se/b.wav", "x");
  AuditState state;
  state.soundFiles = listed("sound", {L"a.ogg", L"se/b.wav"});
  // findUnused walks only the inventory, so the unlisted "missing.ogg" adds nothing and se/b.wav
  // is the one unused key.
  state.usedSoundFiles = {L"a.ogg", L"missing.ogg"};
  std::wostringstream report;
  std::wostringstream log;
  ConsoleCapture console;
  // In the expected text, the bgm folder exists but its inventory is empty, so that section gets
  // the empty-listing line and then the no-unused line.
  writeUnusedFiles(state, projectFolders(), false, DeletionHolds(), report, log);
  EXPECT_EQ(report.str(),
            L"\n=== 音声ファイル一覧 ===\na.ogg\nse/b.wav\n"
            L"\n=== 未使用の効果音ファイル一覧 ===\n"
            L"[INFO] #delete=true フラグが設定されていないため、効果音ファイルの削除をスキップします。\n"
            L"se/b.wav\n"
            L"BGMファイルが見つかりませんでした。\n"
            L"\n=== 未使用のBGMファイル一覧 ===\n"
            L"未使用のBGMファイルはありません。\n");
  // With the flag off, the skip line and the kept keys go only to the report and the log, never to
  // the console.
  EXPECT_TRUE(console.text().empty());
  EXPECT_TRUE(fs::exists("sound/se/b.wav"));
  EXPECT_NE(log.str().find(L"[DEBUG] 未使用の効果音ファイル（削除スキップ）: se/b.wav\n"),
            std::wstring::npos);
}

TEST(UnusedFiles, DeletesOnlyRemovableFilesAndReportsEachOutcome) {
  TempProject project;
  writeBytes("bgm/gone.ogg", "x");
  writeBytes("bgm/sub/keep.ogg", "x");
  writeBytes("bgm/sub/del.mp3", "x");
  writeBytes("bgm/used.ogg", "x");
  // keepingReason passes this key, so only the regular-file test in deleteOne refuses it.
  fs::create_directory("bgm/dir.ogg");  // an empty folder, which remove() would take
  AuditState state;
  // The first three keys are unused and take the three outcomes in order: removed, already gone,
  // refused. used.ogg is named and is left alone.
  state.bgmFiles = listed("bgm", {L"sub/del.mp3", L"gone.ogg", L"dir.ogg", L"used.ogg"});
  state.usedBgmFiles = {L"used.ogg"};
  // The identity was taken before the removal, so deleteOne meets no_such_file_or_directory and
  // writes the warning line, not an error.
  fs::remove("bgm/gone.ogg");
  std::wostringstream report;
  std::wostringstream log;
  ConsoleCapture console;
  writeUnusedFiles(state, projectFolders(), true, DeletionHolds(), report, log);

  const std::wstring text = report.str();
  const std::wstring bgmPart = text.substr(text.find(L"\n=== BGMファイル一覧 ===\n"));
  // The report is cut at "[ERROR]" because the refusal line of dir.ogg follows there; that line is
  // checked on its own below.
  EXPECT_EQ(bgmPart.substr(0, bgmPart.find(L"[ERROR]")),
            L"\n=== BGMファイル一覧 ===\nsub/del.mp3\ngone.ogg\ndir.ogg\nused.ogg\n"
            L"\n=== 未使用のBGMファイル一覧 ===\n[削除対象のBGMファイル]\n"
            L"[削除済] sub/del.mp3\n"
            L"[WARNING] BGMファイルが見つかりません（削除スキップ）: gone.ogg\n");
  EXPECT_NE(bgmPart.find(L"[ERROR] BGMファイルの削除に失敗: dir.ogg (not the file that was listed)\n"),
            std::wstring::npos);
  EXPECT_FALSE(fs::exists("bgm/sub/del.mp3"));
  EXPECT_TRUE(fs::is_directory("bgm/sub"));  // left empty of it, and kept
  EXPECT_TRUE(fs::is_directory("bgm/dir.ogg"));
  EXPECT_TRUE(fs::exists("bgm/used.ogg"));
  EXPECT_NE(console.text().find(L"[INFO] BGMファイルを削除しました: sub/del.mp3\n"),
            std::wstring::npos);
  // Only the BGM texts have a line for used keys; the sound side's usedFound is nullptr.
  EXPECT_NE(log.str().find(L"[DEBUG] 使用済みBGMファイル確認: used.ogg\n"),
            std::wstring::npos);
}

TEST(UnusedFiles, KeepsAFileThatAScriptNamesWithAnInfoLineOnEachSide) {
  TempProject project;
  AuditState state = oneUnusedFileOnEachSide();
  // This differs from a.ogg only in letter case, so foldedKeys matches it and keepingReason keeps
  // the key as named.
  state.usedSoundFiles = {L"A.ogg"};
  state.scriptNames = ScriptNames(state.soundFiles, state.bgmFiles);
  // The quoted "b" has no extension, and ScriptNames takes it as naming b.ogg of the BGM
  // inventory.
  state.scriptNames.noteLine("f.bgm = \"b\"");
  std::wostringstream report;
  std::wostringstream log;
  ConsoleCapture console;
  writeUnusedFiles(state, projectFolders(), true, DeletionHolds(), report, log);
  const std::wstring sound =
      L"[INFO] スクリプトが参照しているため効果音ファイルを残しました: a.ogg (named in another letter case)\n";
  const std::wstring bgm =
      L"[INFO] スクリプトが参照しているためBGMファイルを残しました: b.ogg (named by a script in another form)\n";
  // The kept lines go through writeToAll, so the console holds exactly these two lines, in
  // sound-then-BGM order.
  EXPECT_EQ(console.text(), sound + bgm);
  EXPECT_NE(report.str().find(L"[削除対象の効果音ファイル]\n" + sound), std::wstring::npos);
  EXPECT_NE(report.str().find(L"[削除対象のBGMファイル]\n" + bgm), std::wstring::npos);
  EXPECT_NE(log.str().find(sound), std::wstring::npos);
  EXPECT_NE(log.str().find(bgm), std::wstring::npos);
  EXPECT_TRUE(fs::exists("sound/a.ogg") && fs::exists("bgm/b.ogg"));
}

TEST(UnusedFiles, NeverRemovesAKeyOutsideTheFolderOrANonAudioFile) {
  TempProject project;
  writeBytes("outside.ogg", "keep me");
  writeBytes("sound/notes.txt", "keep me");
  std::wostringstream report;
  std::wostringstream log;
  ConsoleCapture console;
  // These keys are refused by refusalReason in turn: for a ".." step, for a missing audio
  // extension, and for a root path. No file is looked at.
  for (const wchar_t* key : {L"../outside.ogg", L"notes.txt", L"/etc/x.ogg"}) {
    deleteUnusedFile(fs::current_path() / "sound", {key, pathFromWide(key), std::nullopt},
                     AudioSide::sound, report, log);
  }
  const std::wstring expected =
      L"[ERROR] 効果音ファイルの削除に失敗: ../outside.ogg (outside the folder)\n"
      L"[ERROR] 効果音ファイルの削除に失敗: notes.txt (not an audio file)\n"
      L"[ERROR] 効果音ファイルの削除に失敗: /etc/x.ogg (outside the folder)\n";
  EXPECT_EQ(report.str(), expected);
  if (!onWindows) {  // Wine calls every name it refuses absent
    // A name that the system refuses has no identity, and the system says why.
    const std::wstring refused = std::wstring(300, L'n') + L".ogg";
    deleteUnusedFile(fs::current_path() / "sound", {refused, pathFromWide(refused), std::nullopt},
                     AudioSide::sound, report, log);
    const std::wstring last = report.str().substr(expected.size());
    EXPECT_EQ(last.rfind(L"[ERROR] 効果音ファイルの削除に失敗: " + refused + L" (", 0), 0u) << last;
    EXPECT_EQ(last.find(L"listed"), std::wstring::npos) << last;
    EXPECT_GT(last.size(), refused.size() + 40) << last;
  }
  // Only the prefix is compared, since the long-name line may follow.
  EXPECT_EQ(console.text().substr(0, expected.size()), expected);
  EXPECT_EQ(log.str().substr(0, expected.size()), expected);
  EXPECT_TRUE(fs::exists("outside.ogg"));
  EXPECT_TRUE(fs::exists("sound/notes.txt"));
}

TEST(UnusedFiles, KeepsEverythingWhileTheScanWasIncomplete) {
  TempProject project;
  AuditState state = oneUnusedFileOnEachSide();
  // DeletionHolds(hold) sets the same hold on both sides, so neither side deletes.
  for (const DeletionHold hold :
       {DeletionHold::incompleteScan, DeletionHold::unscannedSubfolders}) {
    std::wostringstream report;
    std::wostringstream log;
    ConsoleCapture console;
    writeUnusedFiles(state, projectFolders(), true, DeletionHolds(hold), report, log);
    const std::wstring soundLine =
        hold == DeletionHold::incompleteScan
            ? L"[WARNING] 読み込めなかったシナリオファイルがあるため、効果音ファイルの削除を中止しました。\n"
            : L"[WARNING] scenario フォルダのサブフォルダにスキャンしていない .ks ファイルがあるため、効果音ファイルの削除を中止しました。\n";
    EXPECT_NE(report.str().find(soundLine + L"a.ogg\n"), std::wstring::npos);
    // With the flag set and a hold on the side, the hold line replaces both the deletion header
    // and the flag-off line.
    EXPECT_EQ(report.str().find(L"[削除対象"), std::wstring::npos);
    EXPECT_EQ(report.str().find(L"[INFO] #delete=true"), std::wstring::npos);
    EXPECT_NE(console.text().find(soundLine), std::wstring::npos);
    EXPECT_NE(log.str().find(L"[DEBUG] 未使用のBGMファイル（削除スキップ）: b.ogg\n"),
              std::wstring::npos);
  }
  EXPECT_TRUE(fs::exists("sound/a.ogg"));
  EXPECT_TRUE(fs::exists("bgm/b.ogg"));
}

TEST(UnusedFiles, AMissingFolderGivesOnlyItsTwoLines) {
  TempProject project;
  fs::remove("sound");
  AuditState state;
  state.soundFiles = listed("sound", {L"a.ogg"});  // taken before the folder went away
  std::wostringstream report;
  std::wostringstream log;
  // writeSide stops after the missing-folder line, so the sound section gets no unused header and
  // nothing is removed. findUnused has already run, so the log still holds the detection line.
  writeUnusedFiles(state, projectFolders(), true, DeletionHolds(), report, log);
  EXPECT_EQ(report.str().substr(0, report.str().find(L"BGM")),
            L"\n=== 音声ファイル一覧 ===\nsound フォルダが見つかりませんでした。\n");
  EXPECT_NE(log.str().find(L"[DEBUG] 未使用の効果音ファイル検出: a.ogg\n"), std::wstring::npos);
}
