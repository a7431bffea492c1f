// The tool run as a process in a temporary project folder: its ends, the
// report and log of a complete run, the scan's edge cases and the deletion
// of unused files, checked on the console, in the files and on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_project.h"
#include "text/path_text.h"

namespace {

namespace fs = std::filesystem;

// The UTF-8 form of the byte-order mark that runAudit and runProper write first as U+FEFF. Tests
// read files as raw bytes, so every expected report or log text starts with these three bytes.
const std::string bom = "\xEF\xBB\xBF";
// The report's first two lines when a configuration file names scripts and sets neither flag.
// flagText gives the "off" word for both. Without a configuration file the scan-all line reads
// "on" instead, as the first test shows, so rows without a configuration do not use this.
const std::string noFlags =
    "[INFO] 未使用ファイル削除フラグ: 無効\n[INFO] 全ファイルスキャンフラグ: 無効\n";
// The end of the last console line of a finished run, after the report's name. Matching the end of
// standard output against it shows whether anything was printed after the completion line.
const std::string completionLegend =
    " に出力しました（■: 不正タグ, ◆: 配列アクセス, □: 効果音/BGMファイル不存在）\n";

// A plain byte search. Japanese literals and file contents are both held as UTF-8 bytes, so
// neither side is decoded before comparing.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The narrow form of `relative` under the working folder, as the tool
// writes it.
std::string inCwd(const fs::path& relative) {
  // runProper builds the scenario, sound, bgm and configuration paths from the current path and
  // prints them in narrow form. Expectations are built by the same join and the same pathToNarrow
  // call rather than typed by hand.
  return pathToNarrow(fs::current_path() / relative);
}


// The text of `text` from the end of `start` up to `end`; empty (and a
// failure) when either is missing.
std::string between(const std::string& text, const std::string& start,
                    const std::string& end) {
  // Only the first occurrence of `start` counts, and `end` is looked for after it, so an `end`
  // that overlaps or precedes `start` is not taken. Example: text "abXYcd", start "ab", end "cd".
  // `from` is 0, the search begins at 2, `to` is 4, and the result is substr(2, 2) = "XY".
  const std::size_t from = text.find(start);
  const std::size_t to =
      from == std::string::npos ? from : text.find(end, from + start.size());
  // A missing `start` leaves `from` at npos, and so `to` as well; both kinds of miss land here.
  // ADD_FAILURE does not stop the test, so the caller then compares an empty string, and its own
  // failure shows the expected text.
  if (to == std::string::npos) {
    ADD_FAILURE() << "no text between \"" << start << "\" and \"" << end << "\" in\n"
                  << text;
    return {};
  }
  return text.substr(from + start.size(), to - from - start.size());
}

// The text of `text` from `start` (included) to its end.
std::string tailFrom(const std::string& text, const std::string& start) {
  // The result keeps `start` itself, so expectations can begin with a section heading. A heading
  // text that also appeared earlier in the report would move the tail to that earlier place.
  const std::size_t from = text.find(start);
  if (from == std::string::npos) {
    ADD_FAILURE() << "no \"" << start << "\" in\n" << text;
    return {};
  }
  return text.substr(from);
}

// The size check comes first because `text.size() - end.size()` is unsigned and would wrap for a
// text shorter than `end`.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The diagnostic log opens with one byte-order mark, the start line with the
// 24-character time text, and the line after it.
void expectLogOpening(const std::string& log) {
  // The 24 counts the time text's fields: weekday 3, space, month 3, space, day 2, space, time 8,
  // space, year 4.
  const std::string head = bom + "[DEBUG] プログラム開始: ";
  // The assertion keeps the substr calls below inside the log. A log shorter than its opening
  // stops the test here rather than comparing cut pieces.
  ASSERT_GT(log.size(), head.size() + 24);
  EXPECT_EQ(log.substr(0, head.size()), head);
  // Only the shape is checked, not a valid time: the seconds field accepts up to 69 and the day up
  // to 39.
  const std::regex timeText(
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
  // regex_match must cover all 24 characters, so one extra or missing character in the time text
  // fails the check.
  EXPECT_TRUE(std::regex_match(log.substr(head.size(), 24), timeText))
      << log.substr(head.size(), 24);
  const std::string next = "\n[DEBUG] wstring_convert の初期化完了\n";
  // The next line must follow the time text at once. So the time text carries no line end of its
  // own, and nothing else is written between the two lines.
  EXPECT_EQ(log.substr(head.size() + 24, next.size()), next);
  // Skipping the first three bytes leaves out the mark at the start. A mark anywhere later would
  // mean the final log carries more than one opening.
  EXPECT_FALSE(contains(log.substr(3), bom));
}

// Every tag_report_* entry of the working folder.
std::vector<fs::path> reportEntries() {
  // Only the top level of the working folder is listed, and folders are kept as well. Some tests
  // make folders under report names to block the report, and those must show up here.
  // rfind(prefix, 0) == 0 is a prefix test.
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename().string().rfind("tag_report_", 0) == 0) {
      entries.push_back(entry.path());
    }
  }
  return entries;
}

// Make `link` a symbolic link to `target`, given relative to the link's
// folder as `ln -s` takes it. Raises where this platform cannot.
// Make a link as makeLink does; raise with the reason where it cannot.
void makeTestLink(const fs::path& target, const fs::path& link, bool folder) {
  // makeLink fills `why` when it fails. Turning that into an exception lets the table-driven tests
  // catch it around their setUp call and note the row as skipped instead of failing.
  std::string why;
  if (!makeLink(target, link, folder, why)) throw std::runtime_error(why);
}

// Relative paths of all files below `root`, links included.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  // The iterator does not descend into folder links by default, and is_directory follows a link.
  // So a link to a folder is left out of the set, while links to files are listed as files.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) {
      // Paths are kept relative to `root` in narrow form, so sets taken before and after a run
      // compare entry by entry. std::set orders them, so the walk's order does not matter.
      files.insert(pathToNarrow(fs::relative(entry.path(), root)));
    }
  }
  return files;
}

// The files of the working folder after a run, its report and final log left
// out.
std::set<std::string> filesBesideTheOutputs() {
  // The temporary log is not erased, so one left behind after a run shows up as a difference from
  // a set taken before the run.
  std::set<std::string> files = filesBelow(".");
  files.erase("Orvandel_error_log.txt");
  files.erase(pathToNarrow(findReport().filename()));
  return files;
}

// Return true on Windows for a row that only POSIX can make (`posixOnly`
// says why, or is null), and note the row and the reason in `skipped`.
bool leftOutOnWindows(const char* what, const char* posixOnly, std::string& skipped) {
  // A null reason, or any platform other than Windows, lets the row run. On Windows the reason is
  // appended to `skipped`, which the calling test turns into GTEST_SKIP after its other rows have
  // run, so left-out rows are reported rather than passing in silence.
  if (posixOnly == nullptr || !onWindows) return false;
  skipped += std::string(what) + ": " + posixOnly + "; ";
  return true;
}

}  // namespace

TEST(RunDriver, MissingScenarioFolderEndsAfterTheInventories) {
  {
    TempProject project(false);
    writeBytes("sound/a.ogg", "x");
    // Without a scenario folder, runProper still takes both inventories and reads the
    // configuration first. Only then does it return 1, through closeReport and finishLog. So the
    // inventory lines come before the scenario line, and both output files exist.
    const RunResult run = runTool();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              "音声ファイル検出: a.ogg\n"
              "bgm フォルダが見つかりません: " + inCwd("bgm") + "\n"
              "設定ファイル (Orvandel_config.csv) が見つかりませんでした。全ファイルを処理します。\n"
              "scenario フォルダが見つかりません: " + inCwd("scenario") + "\n");
    // The missing folder ends the run by a return, not an exception, so the handler's standard
    // error message is absent.
    EXPECT_EQ(run.err, "");
    // No configuration file: all-files mode, so the scan-all flag is on.
    EXPECT_EQ(readBytes(findReport()),
              bom + "[INFO] 未使用ファイル削除フラグ: 無効\n"
                    "[INFO] 全ファイルスキャンフラグ: 有効\n"
                    "[エラー] scenario フォルダが見つかりません: " + inCwd("scenario") + "\n");
    // finishLog turned the temporary log into the final one even on this early end, and no
    // temporary file is left.
    EXPECT_FALSE(fs::exists("temp_error_log.txt"));
    const std::string log = readBytes("Orvandel_error_log.txt");
    expectLogOpening(log);
    EXPECT_TRUE(contains(log, "[DEBUG] 取得した音声ファイル: a.ogg\n"));
    EXPECT_TRUE(contains(log, "[DEBUG] bgm フォルダが見つかりません: " + inCwd("bgm") + "\n"));
    // The scenario error is the log's last line because finishLog adds a line only when a write to
    // the log failed.
    EXPECT_TRUE(endsWith(log, "[ERROR] scenario フォルダが見つかりません: " + inCwd("scenario") +
                                  "\n"));
  }
  {
    TempProject project(false);
    // This configuration sets both flags. readConfigFile runs before the scenario check, so the
    // report shows both flags as on although nothing is scanned or deleted.
    writeBytes("Orvandel_config.csv", "#delete=true,#Allfiles=true\n");
    const RunResult run = runTool();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readBytes(findReport()),
              bom + "[INFO] 未使用ファイル削除フラグ: 有効\n"
                    "[INFO] 全ファイルスキャンフラグ: 有効\n"
                    "[エラー] scenario フォルダが見つかりません: " + inCwd("scenario") + "\n");
  }
}

TEST(RunDriver, CompleteRunWritesReportConsoleAndLog) {
  TempProject project;
  // List mode with one script and no flags: both report flag lines read off, and no file is
  // deleted.
  writeBytes("Orvandel_config.csv", "a.ks\n");
  // The script's lines, in order: a first line led by a mark and ended by CR LF, a found and a
  // missing sound, a missing BGM inside an expression, a BGM named in another letter case than its
  // file, a tag between Japanese text, an array index, a line with no tags, and a last line with
  // no line end.
  writeBytes("scenario/a.ks",
             bom + "[cm]\r\n"
                   "[playse storage=\"se\\door.ogg\"] [playse storage=\"no.ogg\"]\n"
                   "v=x[bgm storage=\"gone.mp3\"]y\n"
                   "[bgm storage=\"Theme.mp3\"]\n"
                   "日本[x y]本\n"
                   "a[i];\n"
                   "no tags here\n"
                   "[s]");  // a last line without a line end
  writeBytes("sound/se/door.ogg", "x");
  writeBytes("bgm/theme.mp3", "x");
  // Both logs are left in place before the run. The checks further down find neither text, which
  // shows that the run replaces both.
  writeBytes("Orvandel_error_log.txt", "an earlier run");
  writeBytes("temp_error_log.txt", "left over");

  // The report's name comes from the clock while the tool runs. Names built for the seconds just
  // before and just after the run must bound it as strings.
  const std::string earliest = reportNameAt(std::time(nullptr));
  const RunResult run = runTool();
  const std::string latest = reportNameAt(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0);

  const fs::path reportPath = findReport();
  const std::string name = reportPath.filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("tag_report_[0-9]{8}_[0-9]{6}\\.txt")));
  EXPECT_LE(earliest, name);
  EXPECT_GE(latest, name);
  // The report gives each tag once, in script order, with its markers, and each missing file's
  // warning comes just before its tag. The summary then repeats the tags by kind, so the third
  // script line, with both a missing file and an array access, appears under two headings. Only
  // theme.mp3 is unused, because the tag's Theme.mp3 did not match it.
  EXPECT_EQ(readBytes(reportPath),
            bom + noFlags +
                "a.ks (行 1): [cm]\n"
                "a.ks (行 2): [playse storage=\"se\\door.ogg\"]\n"
                "[WARNING] 効果音ファイルが見つかりません: a.ks 行 2 (no.ogg)\n"
                "□a.ks (行 2): [playse storage=\"no.ogg\"]\n"
                "[WARNING] BGMファイルが見つかりません: a.ks 行 3 (gone.mp3)\n"
                "□◆a.ks (行 3): [bgm storage=\"gone.mp3\"]\n"
                "[WARNING] BGMファイルが見つかりません: a.ks 行 4 (Theme.mp3)\n"
                "□■a.ks (行 4): [bgm storage=\"Theme.mp3\"]\n"
                "■a.ks (行 5): [x y]\n"
                "◆a.ks (行 6): [i]\n"
                "a.ks (行 8): [s]\n"
                "\n=== 問題のあるタグ一覧 ===\n"
                "\n[不正タグ (■)]\n"
                "■a.ks (行 4): [bgm storage=\"Theme.mp3\"]\n"
                "■a.ks (行 5): [x y]\n"
                "\n[効果音/BGMファイル不存在 (□)]\n"
                "□a.ks (行 2): [playse storage=\"no.ogg\"]\n"
                "□a.ks (行 3): [bgm storage=\"gone.mp3\"]\n"
                "□a.ks (行 4): [bgm storage=\"Theme.mp3\"]\n"
                "\n[配列アクセス (◆)]\n"
                "◆a.ks (行 3): [bgm storage=\"gone.mp3\"]\n"
                "◆a.ks (行 6): [i]\n"
                "\n=== 音声ファイル一覧 ===\nse/door.ogg\n"
                "\n=== 未使用の効果音ファイル一覧 ===\n"
                "未使用の効果音ファイルはありません。\n"
                "\n=== BGMファイル一覧 ===\ntheme.mp3\n"
                "\n=== 未使用のBGMファイル一覧 ===\n"
                "[INFO] #delete=true フラグが設定されていないため、BGMファイルの削除をスキップします。\n"
                "theme.mp3\n");

  // The whole console, Japanese text as UTF-8 bytes.
  EXPECT_EQ(run.out,
            "音声ファイル検出: se/door.ogg\n"
            "BGMファイル検出: theme.mp3\n"
            "設定ファイルを開きました: " + inCwd("Orvandel_config.csv") + "\n"
            "読み込んだ項目: a.ks\n"
            "追加したファイル: a.ks\n"
            "読み込んだファイル数: 1\n"
            "指定された *.ks ファイルを処理します: 1 ファイル\n"
            "ファイルを確認: a.ks (パス: " + inCwd(fs::path("scenario") / "a.ks") + ")\n"
            "処理中: a.ks ...\n"
            "[WARNING] 効果音ファイルが見つかりません: a.ks 行 2 (no.ogg)\n"
            "[WARNING] BGMファイルが見つかりません: a.ks 行 3 (gone.mp3)\n"
            "[WARNING] BGMファイルが見つかりません: a.ks 行 4 (Theme.mp3)\n"
            "完了: a.ks (1/1)\n"
            "全ての処理が完了しました: " + name + completionLegend);
  // Missing audio files are warnings on standard output and in the report, so standard error stays
  // empty.
  EXPECT_EQ(run.err, "");

  EXPECT_FALSE(fs::exists("temp_error_log.txt"));
  const std::string log = readBytes("Orvandel_error_log.txt");
  expectLogOpening(log);
  // The earlier final log was overwritten, and the leftover temporary log was started afresh, so
  // neither old text survives.
  EXPECT_FALSE(contains(log, "an earlier run"));
  EXPECT_FALSE(contains(log, "left over"));
  EXPECT_TRUE(contains(log, "[DEBUG] ベースディレクトリ: " + pathToNarrow(fs::current_path()) + "\n"));
  EXPECT_TRUE(contains(log, "[DEBUG] BOMをスキップしました: a.ks\n"));
  EXPECT_TRUE(contains(log, "[DEBUG] 使用済み効果音ファイル: se/door.ogg\n"));
  // The missing file's record comes before the array access of the same tag.
  const std::string tail = " a.ks 行 3 ([bgm storage=\"gone.mp3\"])\n";
  // For one tag, the missing file is recorded before the array access is detected and recorded, as
  // these three consecutive log lines show.
  EXPECT_TRUE(contains(log, "[DEBUG] 問題タグ収集 (□):" + tail + "[DEBUG] 配列アクセス検出:" +
                                tail + "[DEBUG] 問題タグ収集 (◆):" + tail));
  EXPECT_TRUE(contains(log, "[DEBUG] 未使用のBGMファイル（削除スキップ）: theme.mp3\n"));
  // When every write succeeded, the completion line is the last line of the log.
  EXPECT_TRUE(endsWith(log, "[DEBUG] 全ての処理が完了しました: " + name + "\n"));
}

TEST(RunDriver, TemporaryLogThatCannotBeCreatedStopsBeforeAnythingElse) {
  TempProject project;
  // A folder under the temporary log's name makes the first open in runAudit fail. runAudit then
  // writes only to standard error and returns 1 before runProper, so nothing is inventoried, no
  // report is made and no file is touched.
  fs::create_directory("temp_error_log.txt");
  writeBytes("scenario/a.ks", "[l]\n");
  writeBytes("sound/a.ogg", "x");
  writeBytes("Orvandel_error_log.txt", "an earlier run");
  const RunResult run = runTool();
  EXPECT_EQ(run.exitCode, 1);
  // platform::writeNarrowError writes this message, not the wide console. narrowMessage gives its
  // expected bytes.
  EXPECT_EQ(run.err, narrowMessage("一時エラーログファイルを開けませんでした: temp_error_log.txt\n"));
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(reportEntries().empty());
  // finishLog never ran, so the earlier final log stays as it was.
  EXPECT_EQ(readBytes("Orvandel_error_log.txt"), "an earlier run");
  EXPECT_TRUE(fs::is_directory("temp_error_log.txt"));
  EXPECT_TRUE(fs::exists("sound/a.ogg"));
}

TEST(RunDriver, ReportThatCannotBeOpenedEndsThroughTheHandler) {
  TempProject project;
  writeBytes("scenario/a.ks", "[l]\n");
  // Folders with the report's name for the next seconds: root may open any
  // file for writing, but never a folder.
  std::set<std::string> blocked;
  // generateLogFileName reads the clock after the process starts. Six names, for this second and
  // the five after it, cover a start delay of up to five seconds.
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < 6; ++i) {
    blocked.insert(reportNameAt(now + i));
    // With every likely report name taken by a folder, logFile.open fails and runProper throws.
    // runAudit's handler then logs the exception, prints its message and runs finishLog.
    fs::create_directory(reportNameAt(now + i));
  }
  const RunResult run = runTool();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            narrowMessage("エラーが発生しました。詳細は Orvandel_error_log.txt をご確認ください。\n"));
  EXPECT_EQ(run.out, "");  // nothing scanned, no configuration read
  // Anything carrying the report prefix must be one of the blocking folders, so no report file was
  // made under another name.
  for (const fs::path& entry : reportEntries()) {
    EXPECT_TRUE(fs::is_directory(entry)) << entry;
  }
  EXPECT_FALSE(fs::exists("temp_error_log.txt"));
  const std::string log = readBytes("Orvandel_error_log.txt");
  expectLogOpening(log);
  const std::string opening = "[ERROR] ログファイルを開けませんでした: ";
  const std::string handler = "\n[ERROR] メインループで例外発生: ログファイルを開けませんでした。\n";
  // The name sits between the open error's prefix and the handler's line, whose leading line end
  // closes the open error line. nameStart and the handler's length bound it exactly.
  const std::size_t at = log.find(opening);
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_TRUE(endsWith(log, handler)) << log;
  const std::size_t nameStart = at + opening.size();
  const std::string name = log.substr(nameStart, log.size() - handler.size() - nameStart);
  // The name the tool tried must be one of the blocked names, which shows it was made within the
  // covered seconds.
  EXPECT_EQ(blocked.count(name), 1u) << name;
  // The throw comes before the configuration is read, so the read's start line never reaches the
  // log.
  EXPECT_FALSE(contains(log, "Orvandel_config.csv 読み込み開始"));
}

// Regression: a full disk once cut the report or the diagnostic log short in
// silence; deletion went on and the run ended with 0. A file-size limit
// stands for the full disk: the log, the biggest file, fails first, and the
// report fails only when the log fails too. Each row is sized so that the
// console output stays under the limit.
TEST(RunDriver, FilesThatCannotBeWrittenWholeHoldDeletionAndEndWithOne) {
  if (onWindows) GTEST_SKIP() << "a file-size limit is POSIX only";
  const std::string reportFailure = "[ERROR] レポートファイルの書き込みに失敗しました: ";
  const std::string logFailure =
      "[ERROR] 一時エラーログファイルの書き込みに失敗しました: temp_error_log.txt\n";
  const std::string reportHolds =
      "[WARNING] レポートファイルに書き込めなかったため、効果音ファイルの削除を中止しました。\n"
      "[WARNING] レポートファイルに書き込めなかったため、BGMファイルの削除を中止しました。\n";
  const std::string logHolds =
      "[WARNING] 一時エラーログファイルに書き込めなかったため、効果音ファイルの削除を中止しました。\n"
      "[WARNING] 一時エラーログファイルに書き込めなかったため、BGMファイルの削除を中止しました。\n";
  struct Case {
    const char* what;
    std::string script;
    int moreUnused;          // further unused sound files
    long long limit;         // 0: one byte short of the log where the lists begin
    const std::string* holds;  // nullptr: the files are deleted
    bool reportFails;
  };
  std::string tags, textLines;
  // Each "[x]" line adds a report line as well as log lines, so 600 of them grow the report past
  // the limit during the scan. The 500 text lines add log lines but no report lines, so only the
  // log fails in that row.
  for (int i = 0; i < 600; ++i) tags += "[x]\n";
  for (int i = 0; i < 500; ++i) textLines += "just some text\n";
  // The second row keeps 300 tags, since each "[x]\n" is 4 bytes and substr(0, 1200) ends on a
  // whole line. That keeps the report small enough that only its flush before the lists fails. In
  // the last row, 60 more unused files make the deletion lines overrun the log after the holds
  // were decided.
  const Case cases[] = {
      {"a tag line of the report fails", tags, 0, 12288, &reportHolds, true},
      {"only the report's flush before the lists fails", tags.substr(0, 4 * 300), 0,
       12288, &reportHolds, true},
      {"the log fails in the scan", textLines, 0, 12288, &logHolds, false},
      {"only the log's flush before the lists fails", "text\n", 0, 0, &logHolds, false},
      {"the log fails while files are deleted", "text\n", 60, 12288, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempProject project;
    writeBytes("Orvandel_config.csv", "#delete=true\nmain.ks\n");
    writeBytes("scenario/main.ks", c.script);
    writeBytes("sound/old.ogg", "x");
    writeBytes("bgm/old.mp3", "x");
    for (int i = 0; i < c.moreUnused; ++i) {
      writeBytes("sound/unused_sound_" + std::to_string(i) + ".ogg", "x");
    }
    // A zero limit is measured first. A run without a limit writes the same log, and the offset of
    // the first unused-list log line marks where the lists begin. One byte less makes the log fail
    // in the flush that runProper does before deciding the holds.
    long long limit = c.limit;
    if (limit == 0) {
      // A run without the limit tells the size; the next run writes the
      // same log up to there.
      ASSERT_EQ(runTool().exitCode, 0);
      const std::size_t lists = readBytes("Orvandel_error_log.txt").find("[DEBUG] 未使用の");
      ASSERT_NE(lists, std::string::npos);
      limit = static_cast<long long>(lists) - 1;
      // The measuring run deleted both unused files and left a report. Removing the report and
      // writing the files again gives the second run the same start, and findReport then finds
      // only the new report.
      fs::remove(findReport());
      writeBytes("sound/old.ogg", "x");
      writeBytes("bgm/old.mp3", "x");
    }
    // Every row must end with 1: closeReport reports a report that was not written whole, and
    // finishLog does the same for the log.
    const RunResult run = runTool({.fileSizeLimitBytes = limit});
    EXPECT_EQ(run.exitCode, 1);
    const std::string report = readBytes(findReport());
    const std::string name = pathToNarrow(findReport().filename());
    // closeReport runs before finishLog, so a report failure leads standard error and the log
    // failure ends it. rfind(…, 0) == 0 is a prefix test.
    EXPECT_EQ(run.err.rfind(reportFailure + name + "\n", 0) == 0, c.reportFails) << run.err;
    EXPECT_TRUE(endsWith(run.err, logFailure)) << run.err;
    // The completion line is printed only after closeReport succeeds. A failed report makes
    // runProper return 1 before that line.
    EXPECT_EQ(contains(run.out, "全ての処理が完了しました"), !c.reportFails);
    // The two unused files stay exactly when a hold applies. In the last row the log fails only
    // after the holds were decided, so both files are deleted.
    EXPECT_EQ(fs::exists("sound/old.ogg"), c.holds != nullptr);
    EXPECT_EQ(fs::exists("bgm/old.mp3"), c.holds != nullptr);
    if (c.holds == nullptr) continue;
    EXPECT_TRUE(contains(run.out, *c.holds)) << run.out;
    // When the report was written whole, its unused sound list opens with the hold's first line,
    // taken up to and including its line end, and still names old.ogg.
    if (!c.reportFails) {
      EXPECT_TRUE(contains(report, "\n=== 未使用の効果音ファイル一覧 ===\n" +
                                       c.holds->substr(0, c.holds->find('\n') + 1) +
                                       "old.ogg\n"))
          << report;
    }
  }
}

// Regression: with standard output closed, the diagnostic log took
// descriptor 1 and received the console lines. Closed standard streams are
// now held on the null device, and each file keeps only its own lines.
TEST(RunDriver, ClosedStandardStreamsKeepConsoleLinesOutOfTheFiles) {
  struct Case {
    const char* what;
    RunOptions options;
  };
  const Case cases[] = {
      {"standard output closed", {.closeStdout = true}},
      {"all three closed", {.closeStdin = true, .closeStdout = true, .closeStderr = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempProject project;
    writeBytes("Orvandel_config.csv", "a.ks,b.ks\n");
    writeBytes("scenario/a.ks", "[l]\n");
    // A folder under a listed name cannot be opened. That puts one line on standard error and one
    // warning in the report.
    fs::create_directory("scenario/b.ks");  // a standard error line
    const RunResult run = runTool(c.options);
    EXPECT_EQ(run.exitCode, 0);
    // With standard error closed, its line goes nowhere, so only the output files are checked.
    if (!c.options.closeStderr) {
      EXPECT_EQ(run.err, "ファイルを開けませんでした: b.ks\n");
    }
    const std::string head = bom + noFlags +
                             "a.ks (行 1): [l]\n"
                             "[WARNING] ファイルを開けませんでした: b.ks\n"
                             "\n=== 問題のあるタグ一覧 ===\n";
    EXPECT_EQ(readBytes(findReport()).substr(0, head.size()), head);
    const std::string log = readBytes("Orvandel_error_log.txt");
    expectLogOpening(log);
    // Every line the tool writes to its log starts with "[", and this run's console lines do not.
    // Any other line found in the log is a console line that reached it.
    std::string strayLines;
    std::istringstream lines(log.substr(bom.size()));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[", 0) != 0) strayLines += line + "\n";
    }
    EXPECT_EQ(strayLines, "");
  }
}

// Regression: a narrow std::cerr message overtook the std::wcout lines
// written before it, which still sat in the wide console buffer.
TEST(RunDriver, NarrowErrorsFollowTheConsoleLinesWrittenBeforeThem) {
  {
    SCOPED_TRACE("the finalisation fails after the completion line");
    TempProject project;
    writeBytes("scenario/a.ks", "[l]\n");
    // A folder under the final log's name makes convertLogToUtf8 fail after the completion line.
    // finishLog still returns true, because every write to the temporary log succeeded, so the run
    // ends with 0.
    fs::create_directory("Orvandel_error_log.txt");
    // errToOut gathers both streams into one output, so the order of their lines can be checked.
    const RunResult run = runTool({.errToOut = true});
    EXPECT_EQ(run.exitCode, 0);
    // The conversion's narrow message must come after the completion line. finishLog flushes the
    // wide streams first so that the line is already out.
    EXPECT_TRUE(endsWith(run.out, completionLegend +
                                      narrowMessage("ログファイルの変換中にエラーが発生しました。"
                                                    "一時ファイルを確認してください: "
                                                    "temp_error_log.txt\n")))
        << run.out;
  }
  {
    SCOPED_TRACE("the handler after a missing folder's line");
    // Here sound is missing while scenario and bgm exist. The blocked report names make runProper
    // throw before the configuration is read, so the sound folder's line must come before the
    // handler's narrow message, with no configuration line between.
    TempProject project(false);
    fs::create_directory("scenario");
    fs::create_directory("bgm");
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < 6; ++i) fs::create_directory(reportNameAt(now + i));
    const RunResult run = runTool({.errToOut = true});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              "sound フォルダが見つかりません: " + inCwd("sound") + "\n" +
                  narrowMessage("エラーが発生しました。詳細は Orvandel_error_log.txt をご確認ください。\n"));
  }
}

// Regression: a FIFO named as a scenario file or as the configuration file
// hung the run in open(), and a scenario file linked to /dev/zero was read
// without end. What is not a regular file after following links takes the
// branch of a file that does not open, at once.
TEST(RunInputs, WhatIsNotARegularFileDoesNotOpenAndNothingBlocks) {
  if (onWindows) GTEST_SKIP() << "FIFOs and /dev/zero are POSIX only";
  struct Case {
    const char* path;    // made a FIFO, or a link to /dev/zero
    bool fifo;
    const char* config;  // the configuration file, unless `path` is it
    const char* err;     // the whole standard error
    const char* out;     // a part of standard output
    const char* report;  // a part of the report
  };
  // In the first two rows the special file fails to open at once, so a.ks is the first file read
  // and counts as 1 of 2. In the last two rows the configuration counts as absent, which brings
  // all-files mode, the scan-all flag on and nothing on standard error.
  const Case cases[] = {
      {"scenario/pipe.ks", true, "pipe.ks,a.ks\n", "ファイルを開けませんでした: pipe.ks\n",
       "完了: a.ks (1/2)\n", "[WARNING] ファイルを開けませんでした: pipe.ks\na.ks (行 1): [l]\n"},
      {"scenario/zero.ks", false, "zero.ks,a.ks\n", "ファイルを開けませんでした: zero.ks\n",
       "完了: a.ks (1/2)\n", "[WARNING] ファイルを開けませんでした: zero.ks\na.ks (行 1): [l]\n"},
      {"Orvandel_config.csv", true, nullptr, "",
       "設定ファイル (Orvandel_config.csv) が見つかりませんでした。全ファイルを処理します。\n",
       "[INFO] 全ファイルスキャンフラグ: 有効\na.ks (行 1): [l]\n"},
      {"Orvandel_config.csv", false, nullptr, "",
       "設定ファイル (Orvandel_config.csv) が見つかりませんでした。全ファイルを処理します。\n",
       "[INFO] 全ファイルスキャンフラグ: 有効\na.ks (行 1): [l]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.fifo ? " as a FIFO" : " linked to /dev/zero"));
    TempProject project;
    writeBytes("scenario/a.ks", "[l]\n");
    if (c.config != nullptr) writeBytes("Orvandel_config.csv", c.config);
    if (c.fifo) {
      makeFifo(c.path);
    } else {
      fs::create_symlink("/dev/zero", c.path);
    }
    // The time limit turns a hang into a timed-out result. The row is marked failed and the next
    // row still runs.
    const RunResult run = runTool({.timeLimitSeconds = 5});
    if (run.timedOut) {
      ADD_FAILURE() << "the run was stopped at the time limit";
      continue;
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
    EXPECT_TRUE(contains(readBytes(findReport()), c.report));
  }
}

// Regression: a FIFO at an output name hung the run in open(), and a device
// there took the report or a log away. Such a name fails the open at once,
// each with the failure of a file that does not open.
TEST(RunDriver, OutputNamesThatAreNotRegularFilesFailAtOnce) {
  if (onWindows) GTEST_SKIP() << "FIFOs and links to /dev/null are POSIX only";
  struct Case {
    const char* name;  // "": the report's name
    int exitCode;
    const char* err;
    const char* log;      // the log left, nullptr: none
    const char* logLine;  // a line in it
  };
  // The temporary log's name stops runAudit before runProper. The report's names reach the
  // handler. The final log's name only makes the conversion fail, so that run ends with 0 and the
  // temporary log is left holding the completion line.
  const Case cases[] = {
      {"temp_error_log.txt", 1, "一時エラーログファイルを開けませんでした: temp_error_log.txt\n",
       nullptr, nullptr},
      {"", 1, "エラーが発生しました。詳細は Orvandel_error_log.txt をご確認ください。\n",
       "Orvandel_error_log.txt", "[ERROR] ログファイルを開けませんでした: "},
      {"Orvandel_error_log.txt", 0,
       "ログファイルの変換中にエラーが発生しました。一時ファイルを確認してください: "
       "temp_error_log.txt\n",
       "temp_error_log.txt", "[DEBUG] 全ての処理が完了しました: "},
  };
  for (const Case& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(*c.name ? c.name : "the report") +
                   (fifo ? " as a FIFO" : " linked to /dev/null"));
      TempProject project;
      writeBytes("scenario/a.ks", "[l]\n");
      // An empty name means the report. Because the report's name depends on the clock, the names
      // for this second and the next five are all made special.
      std::vector<std::string> names{c.name};
      if (names[0].empty()) {
        names.clear();
        const std::time_t now = std::time(nullptr);
        for (int i = 0; i < 6; ++i) names.push_back(reportNameAt(now + i));
      }
      for (const std::string& name : names) {
        if (fifo) {
          makeFifo(name);
        } else {
          fs::create_symlink("/dev/null", name);
        }
      }
      const RunResult run = runTool({.timeLimitSeconds = 5});
      if (run.timedOut) {
        ADD_FAILURE() << "the run was stopped at the time limit";
        continue;
      }
      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(run.err, c.err);
      // symlink_status does not follow a link, so this shows each special entry is still the FIFO
      // or link it was made as: the tool neither replaced nor removed it.
      for (const std::string& name : names) {
        EXPECT_EQ(fs::symlink_status(name).type(),
                  fifo ? fs::file_type::fifo : fs::file_type::symlink);
      }
      for (const char* log : {"temp_error_log.txt", "Orvandel_error_log.txt"}) {
        // The special name itself is skipped. Of the other logs, only the one named by the row may
        // be a regular file afterwards, and it must hold the row's line. Comparing through
        // std::string compares texts, not pointers.
        if (log == std::string(c.name)) continue;
        const bool left = c.log != nullptr && log == std::string(c.log);
        EXPECT_EQ(fs::is_regular_file(log), left) << log;
        if (left) {
          EXPECT_TRUE(contains(readBytes(log), c.logLine)) << log;
        }
      }
    }
  }
}

TEST(RunScan, JudgesTagsByTheirBytesAndPlaces) {
  TempProject project;
  writeBytes("Orvandel_config.csv", "edge.ks\n");
  writeBytes("scenario/edge.ks",
             "日本c[i]d\n"            // "[" at byte 7, glued to the letter before it
             "あ[q]い\r\n"            // Japanese on both sides does not glue
             "[[n]] [] [ [open\n"     // only the inner pair; no empty or open tag
             "x[a][b]y\n"             // side by side: both glued
             "[jump\tz] [jump\xE3\x80\x80z]\r\n"  // a tab ends the name, U+3000 not
             "[ r] x\n"               // empty name
             "abc[r]def\n"            // a known name is never an array access
             "end a[i]\r\n"           // the CR of CR LF is gone: "]" ends the line
             "a[j]\r\r\n"             // a lone CR stays and glues nothing, but "a" does
             "[s]");
  // The configuration lists only edge.ks, so the report opens with both flags off.
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  const std::string report = readBytes(findReport());
  // Each script line gives its tags in order, with ■ for a bad tag and ◆ for an array access. The
  // outer brackets, the empty pair and the unclosed ones on the third line give no record.
  EXPECT_EQ(between(report, bom + noFlags, "\n=== 問題のあるタグ一覧 ===\n"),
            "◆edge.ks (行 1): [i]\n"
            "■edge.ks (行 2): [q]\n"
            "■edge.ks (行 3): [n]\n"
            "◆edge.ks (行 4): [a]\n"
            "◆edge.ks (行 4): [b]\n"
            "edge.ks (行 5): [jump\tz]\n"
            "■edge.ks (行 5): [jump\xE3\x80\x80z]\n"
            "■edge.ks (行 6): [ r]\n"
            "edge.ks (行 7): [r]\n"
            "■edge.ks (行 8): [i]\n"
            "◆edge.ks (行 9): [j]\n"
            "edge.ks (行 10): [s]\n");
  EXPECT_TRUE(contains(run.out, "完了: edge.ks (1/1)\n"));
  const std::string log = readBytes("Orvandel_error_log.txt");
  // edge.ks has no leading mark, and the log says so.
  EXPECT_TRUE(contains(log, "[DEBUG] BOMが見つかりませんでした: edge.ks\n"));
  // The log holds each line's converted text. The ninth line still carries its lone CR, while the
  // CR right before its LF is gone.
  EXPECT_TRUE(contains(log, "[DEBUG] 行変換成功: edge.ks 行 2 (あ[q]い)\n"));
  EXPECT_TRUE(contains(log, "[DEBUG] 行変換成功: edge.ks 行 9 (a[j]\r)\n"));
}

TEST(RunScan, CountsTheFilesReadAgainstTheNamesListed) {
  TempProject project;
  // The names span two lines and one repeats. Each name is processed in list order, and a repeated
  // name is read again.
  writeBytes("Orvandel_config.csv",
             "empty.ks,absent.ks,bom.ks\ntwice.ks,twice.ks,folder.ks\n");
  writeBytes("scenario/empty.ks", "");
  writeBytes("scenario/bom.ks", bom);
  writeBytes("scenario/twice.ks", "[l]\n");
  fs::create_directory("scenario/folder.ks");
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  const auto path = [](const char* name) { return inCwd(fs::path("scenario") / name); };
  // Neither the absent file nor the folder stops the scan. The empty and mark-only files yield no
  // tags. The audio folders hold no audio, so both inventories say none was found, and neither
  // unused list has an entry.
  EXPECT_EQ(readBytes(findReport()),
            bom + noFlags +
                "[WARNING] ファイルが見つかりません: absent.ks (パス: " + path("absent.ks") + ")\n"
                "twice.ks (行 1): [l]\n"
                "twice.ks (行 1): [l]\n"
                "[WARNING] ファイルを開けませんでした: folder.ks\n"
                "\n=== 問題のあるタグ一覧 ===\n"
                "問題のあるタグは見つかりませんでした。\n"
                "音声ファイルが見つかりませんでした。\n"
                "\n=== 未使用の効果音ファイル一覧 ===\n"
                "未使用の効果音ファイルはありません。\n"
                "BGMファイルが見つかりませんでした。\n"
                "\n=== 未使用のBGMファイル一覧 ===\n"
                "未使用のBGMファイルはありません。\n");
  // "6" counts every listed name, the repeat included. The numerator in each completion line
  // counts only files read to their end, so bom.ks is 2 of 6 after the absent name got no
  // completion line, and folder.ks gets a processing line but no completion line.
  const std::string scanned = between(run.out, "指定された *.ks ファイルを処理します: 6 ファイル\n",
                                      "全ての処理が完了しました: ");
  EXPECT_EQ(scanned,
            "ファイルを確認: empty.ks (パス: " + path("empty.ks") + ")\n"
            "処理中: empty.ks ...\n"
            "完了: empty.ks (1/6)\n"
            "ファイルが見つかりません: absent.ks (パス: " + path("absent.ks") + ")\n"
            "ファイルを確認: bom.ks (パス: " + path("bom.ks") + ")\n"
            "処理中: bom.ks ...\n"
            "完了: bom.ks (2/6)\n"
            "ファイルを確認: twice.ks (パス: " + path("twice.ks") + ")\n"
            "処理中: twice.ks ...\n"
            "完了: twice.ks (3/6)\n"
            "ファイルを確認: twice.ks (パス: " + path("twice.ks") + ")\n"
            "処理中: twice.ks ...\n"
            "完了: twice.ks (4/6)\n"
            "ファイルを確認: folder.ks (パス: " + path("folder.ks") + ")\n"
            "処理中: folder.ks ...\n");
  // Only the folder puts a line on standard error. The absent name is reported on standard output,
  // in the report and in the log.
  EXPECT_EQ(run.err, "ファイルを開けませんでした: folder.ks\n");
  const std::string log = readBytes("Orvandel_error_log.txt");
  EXPECT_TRUE(contains(log, "[DEBUG] BOMをスキップしました: bom.ks\n"));
  EXPECT_TRUE(contains(log, "[DEBUG] BOMが見つかりませんでした: empty.ks\n"));
  EXPECT_TRUE(contains(log, "[ERROR] ファイルが見つかりません: absent.ks (パス: " + path("absent.ks") +
                                ")\n"));
  EXPECT_TRUE(contains(log, "[ERROR] ファイルを開けませんでした: folder.ks\n"));
  // The folder never reaches the log's completion record.
  EXPECT_FALSE(contains(log, "処理完了: folder.ks"));
  // A file holding only the mark yields no line to convert.
  EXPECT_FALSE(contains(log, "行変換成功: bom.ks"));
}

TEST(RunScan, ReportsBytesThatAreNotUtf8AndGoesOnWithTheNextFile) {
  TempProject project;
  writeBytes("Orvandel_config.csv", "bad.ks,start.ks,good.ks\n");
  // In bad.ks the bytes that fail sit after [p] on the second line. The report keeps [p] but drops
  // [zz] after them and the whole third line, and the scan moves on to start.ks.
  writeBytes("scenario/bad.ks", "[l]\r\nok [p] \x82\xA0 [zz]\n[never]\n");
  // start.ks converts its first line, gives nothing for the empty second line, and stops at the
  // third line, so its warning follows the first line's tag.
  writeBytes("scenario/start.ks", "[l]\n\n\xFF[x]\n");  // bad bytes open line 3
  writeBytes("scenario/good.ks", "[s]\n");
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  const std::string badWarning = "[WARNING] UTF-8変換に失敗: bad.ks 行 2 (bad conversion)\n";
  const std::string startWarning = "[WARNING] UTF-8変換に失敗: start.ks 行 3 (bad conversion)\n";
  EXPECT_EQ(between(readBytes(findReport()), bom + noFlags, "\n=== 問題のあるタグ一覧 ===\n"),
            "bad.ks (行 1): [l]\n"
            "bad.ks (行 2): [p]\n" + badWarning +
            "start.ks (行 1): [l]\n" + startWarning +
            "good.ks (行 1): [s]\n");
  // Each conversion failure also goes to standard error, in the same words as the report's
  // warning.
  EXPECT_EQ(run.err, badWarning + startWarning);
  // A file cut short at bad bytes still counts as completed, so the three completion lines run 1,
  // 2 and 3 of 3.
  EXPECT_TRUE(contains(run.out, "完了: bad.ks (1/3)\n"));
  EXPECT_TRUE(contains(run.out, "完了: start.ks (2/3)\n"));
  EXPECT_TRUE(contains(run.out, "完了: good.ks (3/3)\n"));
  const std::string log = readBytes("Orvandel_error_log.txt");
  EXPECT_TRUE(contains(log, "[ERROR] UTF-8変換エラー: bad.ks 行 2 (bad conversion)\n"
                            "[DEBUG] 処理完了: bad.ks (1/3)\n"));
  // The second line's text up to the bad bytes, "ok [p] " with its trailing space, is converted
  // and logged, which is why [p] is reported.
  EXPECT_TRUE(contains(log, "[DEBUG] 行変換成功: bad.ks 行 2 (ok [p] )\n"));
  EXPECT_FALSE(contains(log, "行変換成功: start.ks 行 3"));
}

TEST(RunScan, ScansLinesOfSeveralMegabytes) {
  TempProject project;
  // 1u << 20 is 1,048,576 bytes. The first line is 4 MiB of '[' followed by "[k]", and the second
  // line has 2 MiB of 'a' before a tag whose value is 1 MiB, so both lines run to several
  // megabytes.
  const std::string value(1u << 20, 'b');
  writeBytes("scenario/long.ks",
             std::string(4u << 20, '[') + "[k]\n" +
                 "[l]" + std::string(2u << 20, 'a') + "[playse storage=\"" + value +
                 "\"]z\n");
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  const std::string report = readBytes(findReport());
  // The run must find the innermost pair at the end of the opening brackets and report the 1 MiB
  // value whole, both in the warning and in the tag. That shows neither lines nor values are cut
  // at some length.
  EXPECT_TRUE(contains(report, "■long.ks (行 1): [k]\nlong.ks (行 2): [l]\n"
                               "[WARNING] 効果音ファイルが見つかりません: long.ks 行 2 (" +
                                   value + ")\n□long.ks (行 2): [playse storage=\"" + value +
                                   "\"]\n"));
  EXPECT_TRUE(contains(run.out, "完了: long.ks (1/1)\n"));
}

TEST(RunDeletion, FlagOffListsUnusedFilesAndTouchesNothing) {
  TempProject project;
  // There is no configuration here, so the run is in all-files mode with deletion off.
  writeBytes("scenario/main.ks", "[playse storage=\"used.ogg\"]\n");
  writeBytes("sound/sub/used.ogg", "x");  // named without its sub-folder: unused
  writeBytes("bgm/deep/er/theme.WAV", "x");
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  // Keys are paths below the audio folder, with '/' between folders and the file name's own letter
  // case, as deep/er/theme.WAV shows. With deletion off, each unused list starts with the skip
  // notice and then names every unused file.
  EXPECT_EQ(tailFrom(readBytes(findReport()), "\n=== 音声ファイル一覧 ===\n"),
            "\n=== 音声ファイル一覧 ===\nsub/used.ogg\n"
            "\n=== 未使用の効果音ファイル一覧 ===\n"
            "[INFO] #delete=true フラグが設定されていないため、効果音ファイルの削除をスキップします。\n"
            "sub/used.ogg\n"
            "\n=== BGMファイル一覧 ===\ndeep/er/theme.WAV\n"
            "\n=== 未使用のBGMファイル一覧 ===\n"
            "[INFO] #delete=true フラグが設定されていないため、BGMファイルの削除をスキップします。\n"
            "deep/er/theme.WAV\n");
  // The skip notices go to the report only, so the console gets no line about deletion.
  EXPECT_FALSE(contains(run.out, "削除"));
  EXPECT_TRUE(fs::exists("sound/sub/used.ogg"));
  EXPECT_TRUE(fs::exists("bgm/deep/er/theme.WAV"));
}

TEST(RunDeletion, FlagOnRemovesOnlyUnusedAudioInsideTheFolder) {
  TempProject project;
  writeBytes("Orvandel_config.csv", "#delete=true\nmain.ks\n");
  writeBytes("scenario/main.ks", "[playse storage=\"keep.ogg\"]\n");
  writeBytes("sound/keep.ogg", "x");
  writeBytes("sound/sub/deep/old.wav", "x");
  // Only audio is inventoried. notes.txt is neither listed nor deleted, and outside.ogg lies
  // outside both audio folders.
  writeBytes("sound/notes.txt", "not audio");
  writeBytes("outside.ogg", "precious");
  writeBytes("bgm/old.m4a", "x");

  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(fs::exists("sound/keep.ogg"));
  EXPECT_FALSE(fs::exists("sound/sub/deep/old.wav"));
  // Deletion removes files only, so emptied folders, and the bgm folder itself, remain.
  EXPECT_TRUE(fs::is_directory("sound/sub/deep"));  // left empty, stays
  EXPECT_EQ(readBytes("outside.ogg"), "precious");
  EXPECT_EQ(readBytes("sound/notes.txt"), "not audio");
  EXPECT_FALSE(fs::exists("bgm/old.m4a"));
  EXPECT_TRUE(fs::is_directory("bgm"));

  const std::string report = readBytes(findReport());
  // With deletion on, each unused list has a heading and marks every deleted file. The BGM list
  // ends the report.
  EXPECT_TRUE(endsWith(report,
                       "\n=== 未使用の効果音ファイル一覧 ===\n"
                       "[削除対象の効果音ファイル]\n"
                       "[削除済] sub/deep/old.wav\n"
                       "\n=== BGMファイル一覧 ===\nold.m4a\n"
                       "\n=== 未使用のBGMファイル一覧 ===\n"
                       "[削除対象のBGMファイル]\n"
                       "[削除済] old.m4a\n"));
  // Each deletion is announced on the console and in the log in the same words.
  for (const std::string line : {"[INFO] 効果音ファイルを削除しました: sub/deep/old.wav",
                                 "[INFO] BGMファイルを削除しました: old.m4a"}) {
    EXPECT_TRUE(contains(run.out, line + "\n")) << line;
    EXPECT_TRUE(contains(readBytes("Orvandel_error_log.txt"), line + "\n")) << line;
  }
}

TEST(RunDeletion, MissingFolderGivesOnlyItsTwoLines) {
  // Only scenario is made here, and bgm appears through writeBytes, so sound is absent. The
  // configuration names no script, so the empty list brings all-files mode, with deletion on.
  TempProject project(false);
  fs::create_directory("scenario");
  writeBytes("Orvandel_config.csv", "#delete=true\n");
  writeBytes("scenario/main.ks", "[l]\n");
  writeBytes("bgm/old.mp3", "x");
  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0);
  // The missing sound folder gives its heading and one line but no unused list. The BGM side runs
  // as usual and deletes old.mp3.
  EXPECT_EQ(tailFrom(readBytes(findReport()), "\n=== 問題のあるタグ一覧 ===\n"),
            "\n=== 問題のあるタグ一覧 ===\n"
            "問題のあるタグは見つかりませんでした。\n"
            "\n=== 音声ファイル一覧 ===\n"
            "sound フォルダが見つかりませんでした。\n"
            "\n=== BGMファイル一覧 ===\nold.mp3\n"
            "\n=== 未使用のBGMファイル一覧 ===\n"
            "[削除対象のBGMファイル]\n"
            "[削除済] old.mp3\n");
  EXPECT_TRUE(contains(run.out, "sound フォルダが見つかりません: " + inCwd("sound") + "\n"));
  EXPECT_FALSE(fs::exists("bgm/old.mp3"));
}

TEST(RunDeletion, KeepsEverythingWhenAListedScriptWasNotReadWhole) {
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so each row can carry its own
    // setup.
    void (*setUpSecondScript)();
  };
  // Each row leaves AuditState::scanComplete false, the first hold decideDeletionHolds checks, so
  // both sides are held. In the second row, a.ogg is named only after the bad bytes, so the scan
  // would count it as unused.
  const Case cases[] = {
      {"a listed file is missing", [] {}},
      {"reading stopped at bytes that are not UTF-8",
       [] { writeBytes("scenario/second.ks", "[l]\n\x80[playse storage=\"a.ogg\"]\n"); }},
      {"a listed name is a folder", [] { fs::create_directory("scenario/second.ks"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempProject project;
    writeBytes("Orvandel_config.csv", "#delete=true\nmain.ks,second.ks\n");
    writeBytes("scenario/main.ks", "[l]\n");
    c.setUpSecondScript();
    writeBytes("sound/a.ogg", "x");
    writeBytes("bgm/b.mp3", "x");
    const RunResult run = runTool();
    // A hold is not a failure, so the run still ends with 0.
    ASSERT_EQ(run.exitCode, 0);
    const std::string soundHold =
        "[WARNING] 読み込めなかったシナリオファイルがあるため、効果音ファイルの削除を中止しました。\n";
    const std::string bgmHold =
        "[WARNING] 読み込めなかったシナリオファイルがあるため、BGMファイルの削除を中止しました。\n";
    EXPECT_EQ(tailFrom(readBytes(findReport()), "\n=== 音声ファイル一覧 ===\n"),
              "\n=== 音声ファイル一覧 ===\na.ogg\n"
              "\n=== 未使用の効果音ファイル一覧 ===\n" + soundHold + "a.ogg\n"
              "\n=== BGMファイル一覧 ===\nb.mp3\n"
              "\n=== 未使用のBGMファイル一覧 ===\n" + bgmHold + "b.mp3\n");
    EXPECT_TRUE(contains(run.out, soundHold));
    EXPECT_TRUE(contains(run.out, bgmHold));
    const std::string log = readBytes("Orvandel_error_log.txt");
    // In the log, each hold line is followed by the unused files it kept.
    EXPECT_TRUE(contains(log, soundHold + "[DEBUG] 未使用の効果音ファイル（削除スキップ）: a.ogg\n"));
    EXPECT_TRUE(contains(log, bgmHold + "[DEBUG] 未使用のBGMファイル（削除スキップ）: b.mp3\n"));
    EXPECT_TRUE(fs::exists("sound/a.ogg"));
    EXPECT_TRUE(fs::exists("bgm/b.mp3"));
  }
}

TEST(RunDeletion, AllFilesModeKeepsEverythingWhileSubfoldersHoldScripts) {
  const std::string hold =
      "[WARNING] scenario フォルダのサブフォルダにスキャンしていない .ks "
      "ファイルがあるため、効果音ファイルの削除を中止しました。\n";
  {
    TempProject project;
    writeBytes("Orvandel_config.csv", "#delete=true,#Allfiles=true\n");
    writeBytes("scenario/top.ks", "[l]\n");
    // A script two folders down names a.ogg. The flat scan never reads it, so a.ogg looks unused,
    // and only the hold keeps it.
    writeBytes("scenario/ch1/deeper/intro.ks", "[playse storage=\"a.ogg\"]\n");
    writeBytes("sound/a.ogg", "x");
    const RunResult run = runTool();
    ASSERT_EQ(run.exitCode, 0);
    // The bgm folder holds no files, so its unused list just says none and carries no hold line.
    EXPECT_EQ(tailFrom(readBytes(findReport()), "\n=== 音声ファイル一覧 ===\n"),
              "\n=== 音声ファイル一覧 ===\na.ogg\n"
              "\n=== 未使用の効果音ファイル一覧 ===\n" + hold + "a.ogg\n"
              "BGMファイルが見つかりませんでした。\n"
              "\n=== 未使用のBGMファイル一覧 ===\n"
              "未使用のBGMファイルはありません。\n");
    EXPECT_TRUE(contains(run.out, hold));
    EXPECT_FALSE(contains(run.out, "intro.ks"));  // the scan itself stays flat
    EXPECT_TRUE(fs::exists("sound/a.ogg"));
  }
  {
    // Sub-folders without a file whose extension is ".ks" hold nothing back.
    TempProject project;
    writeBytes("Orvandel_config.csv", "#delete=true,#Allfiles=true\n");
    writeBytes("scenario/top.ks", "[l]\n");
    writeBytes("scenario/ch1/intro.ks.bak", "[playse storage=\"a.ogg\"]\n");
    // By std::filesystem's reading, a name made only of ".ks" has no extension, and intro.ks.bak
    // ends in ".bak". Neither holds deletion back here, so a.ogg is deleted.
    writeBytes("scenario/ch1/.ks", "[playse storage=\"a.ogg\"]\n");
    writeBytes("scenario/ch1/notes.txt", "x");
    writeBytes("sound/a.ogg", "x");
    const RunResult run = runTool();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(between(readBytes(findReport()), "\n=== 未使用の効果音ファイル一覧 ===\n",
                      "BGMファイルが見つかりませんでした。"),
              "[削除対象の効果音ファイル]\n[削除済] a.ogg\n");
    EXPECT_FALSE(fs::exists("sound/a.ogg"));
  }
}

TEST(RunDeletion, LinksAtOrBelowTheAudioFoldersHoldEveryDeletion) {
  // Each row once deleted files in use or outside the project, by a key
  // that a link made name another file.
  struct Case {
    const char* what;
    const char* posixOnly;  // why the row cannot be made on Windows, or null
    bool fileLink;          // a link to a file, which Wine shows as a plain file
    bool held;
    void (*setUp)();
  };
  const Case cases[] = {
      {"bgm is a link to sound", nullptr, false, true,
       [] {
         // bgm is removed and made again as a link to sound, so both inventories walk the same
         // files.
         fs::remove_all("bgm");
         makeTestLink("sound", "bgm", true);
         writeBytes("sound/music.mp3", "x");
       }},
      {"a file a\\y.ogg beside a folder link a", "a backslash is a separator on Windows",
       false, true,
       [] {
         // On POSIX the backslash is part of the file name, not a separator.
         writeBytes(fs::path("sound") / "a\\y.ogg", "x");
         writeBytes(fs::path("outside") / "y.ogg", "precious");
         makeTestLink(fs::path("..") / "outside", fs::path("sound") / "a", true);
       }},
      {"bytes that are not UTF-8 beside a folder link named U+FFFD",
       "Windows names are UTF-16, so bytes that are not UTF-8 cannot be made", false,
       true,
       [] {
         // The folder's name here is bytes that are not UTF-8, beside a folder link whose name the
         // row's title gives.
         writeBytes(fs::path("sound") / "\xFF" / "y.ogg", "x");
         writeBytes(fs::path("outside") / "y.ogg", "precious");
         makeTestLink(fs::path("..") / "outside", fs::path("sound") / "\xEF\xBF\xBD", true);
       }},
      {"a used link alias.ogg to real.ogg", nullptr, true, true,
       [] {
         writeBytes(fs::path("sound") / "real.ogg", "x");
         makeTestLink("real.ogg", fs::path("sound") / "alias.ogg", false);
       }},
      {"a dangling link", nullptr, true, true,
       [] { makeTestLink("nowhere.ogg", fs::path("sound") / "dead.ogg", false); }},
      {"a folder link inside bgm only", nullptr, false, true,
       [] {
         writeBytes(fs::path("outside") / "y.mp3", "precious");
         fs::create_directories(fs::path("bgm") / "sub");
         makeTestLink(fs::path("..") / ".." / "outside", fs::path("bgm") / "sub" / "in", true);
       }},
      {"a link in sound beside a computed sound name", nullptr, false, true,
       [] {
         writeBytes(fs::path("outside") / "y.ogg", "precious");
         makeTestLink(fs::path("..") / "outside", fs::path("sound") / "in", true);
         // This row appends a computed sound name. decideDeletionHolds checks for links before
         // computed names, so both sides are held, not only sound.
         std::ofstream(fs::path("scenario") / "main.ks", std::ios::app) << "[fadeinse storage=&f.se]\n";
       }},
      {"no link at all", nullptr, false, false, [] {}},
  };
  const std::string soundHold =
      "[WARNING] sound フォルダまたは bgm フォルダにシンボリックリンクかジャンクションがあるため、"
      "効果音ファイルの削除を中止しました。\n";
  const std::string bgmHold =
      "[WARNING] sound フォルダまたは bgm フォルダにシンボリックリンクかジャンクションがあるため、"
      "BGMファイルの削除を中止しました。\n";
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (leftOutOnWindows(c.what, c.posixOnly, skipped)) continue;
    if (c.fileLink && underWine()) {
      skipped += std::string(c.what) + ": Wine shows a link to a file as a plain file; ";
      continue;
    }
    TempProject project;
    writeBytes("Orvandel_config.csv", "#delete=true\nmain.ks\n");
    // main.ks names se.ogg, music.mp3 and alias.ogg. old.ogg and old.mp3 are the unused files
    // whose fate shows whether deletion was held.
    writeBytes("scenario/main.ks",
               "[playse storage=\"se.ogg\"]\n[playbgm storage=\"music.mp3\"]\n"
               "[playse storage=\"alias.ogg\"]\n");
    writeBytes("sound/se.ogg", "x");
    writeBytes("sound/old.ogg", "x");
    writeBytes("bgm/music.mp3", "x");
    writeBytes("bgm/old.mp3", "x");
    // makeTestLink throws where this platform cannot make the link, and the row is then noted and
    // left out.
    try {
      c.setUp();
    } catch (const std::exception& e) {
      skipped += std::string(c.what) + ": " + e.what() + "; ";
      continue;
    }
    // The snapshot lists links to files and leaves folder links out, so a held row can be compared
    // with the tree after the run.
    const std::set<std::string> before = filesBelow(".");

    const RunResult run = runTool();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = readBytes(findReport());
    // The link's key is its target's, so the name the scenario uses is missing.
    EXPECT_TRUE(contains(report, "□main.ks (行 3): [playse storage=\"alias.ogg\"]\n"));
    if (!c.held) {
      // With no link, both unused files are deleted.
      EXPECT_TRUE(contains(report, "[削除対象の効果音ファイル]\n[削除済] old.ogg\n"));
      EXPECT_FALSE(fs::exists("bgm/old.mp3"));
      continue;
    }
    // A held row must change nothing besides adding the report and the final log.
    EXPECT_EQ(filesBesideTheOutputs(), before);
    EXPECT_TRUE(contains(report, "\n=== 未使用の効果音ファイル一覧 ===\n" + soundHold));
    EXPECT_TRUE(contains(report, "\n=== 未使用のBGMファイル一覧 ===\n" + bgmHold));
    // The sound hold is printed immediately before the BGM hold.
    EXPECT_TRUE(contains(run.out, soundHold + bgmHold));
    const std::string log = readBytes("Orvandel_error_log.txt");
    EXPECT_TRUE(contains(log, soundHold + "[DEBUG] 未使用の効果音ファイル（削除スキップ）: "));
    EXPECT_TRUE(contains(log, bgmHold + "[DEBUG] 未使用のBGMファイル（削除スキップ）: "));
  }
  if (!skipped.empty()) GTEST_SKIP() << "rows left out: " << skipped;
}

TEST(RunDeletion, NeverRemovesAFileThatAScenarioMayUse) {
  // Each row once deleted a file that the game may load: b.ogg, named only
  // by a script that the scan did not read, or the row's own file. A hold
  // keeps every file; a refusal keeps the refused one, and old.ogg goes.
  const std::string incomplete =
      "[WARNING] 読み込めなかったシナリオファイルがあるため、効果音ファイルの削除を中止しました。\n";
  const std::string subfolders =
      "[WARNING] scenario フォルダのサブフォルダにスキャンしていない .ks "
      "ファイルがあるため、効果音ファイルの削除を中止しました。\n";
  const std::string soundFailure = "[ERROR] 効果音ファイルの削除に失敗: ";
  const std::string unlisted = "[WARNING] 設定ファイルに書かれていない .ks ファイルが scenario "
                               "フォルダにあるため、効果音ファイルの削除を中止しました。\n";
  const std::string named = "[WARNING] スキャンしていない .ks ファイル: ";
  const std::string soundKept = "[INFO] スクリプトが参照しているため効果音ファイルを残しました: ";
  struct Case {
    const char* what;
    const char* posixOnly;  // why the row cannot be made on Windows, or null
    const char* config;
    const char* script;     // more lines of main.ks
    void (*setUp)();
    std::string line;       // what the report must say; empty: old.ogg alone goes
    bool held;
  };
  // `allFiles` outlives `cases`, so the c_str pointers stored in the rows stay valid.
  const std::string allFiles = "#delete=true,#Allfiles=true\n";
  const Case cases[] = {
      {"a tag in another letter case", nullptr, "#delete=true\nmain.ks\n",
       "[playse storage=\"se/door.ogg\"]\n", [] { writeBytes("sound/SE/Door.ogg", "x"); },
       soundKept + "SE/Door.ogg (named in another letter case)\n", false},
      {"brackets in a name", nullptr, "#delete=true\nmain.ks\n", "",
       [] { writeBytes("sound/hit[1].ogg", "x"); },
       soundFailure + "hit[1].ogg (no tag can name this file)\n", false},
      {"a script B.KS beside the listed ones", nullptr, allFiles.c_str(), "",
       [] {
         // The all-files listing passes over B.KS. hasUnlistedScripts then finds it and marks the
         // scan incomplete, so every file is held.
         writeBytes("scenario/B.KS", "[playse storage=\"b.ogg\"]\n");
         writeBytes("sound/b.ogg", "x");
       },
       incomplete, true},
      {"a dangling link chapter2.ks", "Wine leaves a link that names no file out of a listing",
       allFiles.c_str(), "", [] { makeTestLink("/nowhere/chapter2.ks", "scenario/chapter2.ks", false); },
       incomplete, true},
      {"a folder link in scenario", nullptr, allFiles.c_str(), "",
       [] {
         // The folder link gives scenario a sub-folder with a script, which all-files mode holds
         // on. b.ogg is named only through that link.
         writeBytes("elsewhere/ch.ks", "[playse storage=\"b.ogg\"]\n");
         writeBytes("sound/b.ogg", "x");
         makeTestLink(fs::path("..") / "elsewhere", fs::path("scenario") / "more", true);
       },
       subfolders, true},
      {"a folder a. beside a", nullptr, "#delete=true\nmain.ks\n",
       "[playse storage=\"a/x.ogg\"]\n",
       [] {
         // The script names a/x.ogg, so that file is used. On POSIX the empty folder "a." changes
         // nothing, and only old.ogg goes.
         writeBytes("sound/a/x.ogg", "x");
         // Made by its verbatim name: Windows would drop the period here too.
         fs::create_directory(onWindows ? fs::path("\\\\?\\") += fs::absolute("sound") / "a."
                                        : fs::path("sound/a."));
       },
       // Windows drops the final period, so the walk lists a's files again.
       onWindows ? soundKept + "a./x.ogg (named by a script in another form)\n" : "",
       false},
      {"a file named .\\y.ogg beside y.ogg", "a backslash is a separator on Windows",
       "#delete=true\nmain.ks\n", "[playse storage=\"y.ogg\"]\n",
       [] {
         // The second file's key reads ./y.ogg. It is reported as named by a script in another
         // form and kept.
         writeBytes("sound/y.ogg", "x");
         writeBytes("sound/.\\y.ogg", "x");
       },
       soundKept + "./y.ogg (named by a script in another form)\n", false},
      {"a hard link across sound and bgm", "hard links stand in for a bind mount on POSIX",
       "#delete=true\nmain.ks\n", "",
       [] { fs::create_hard_link("sound/used.ogg", "bgm/other.ogg"); },
       "[ERROR] BGMファイルの削除に失敗: other.ogg (another name stands for this file)\n",
       false},
      {"a hard link that a script names", "hard links stand in for a bind mount on POSIX",
       "#delete=true\nmain.ks\n", "[playbgm storage=other]\n",
       [] { fs::create_hard_link("sound/used.ogg", "bgm/other.ogg"); },
       "[INFO] スクリプトが参照しているためBGMファイルを残しました: other.ogg (named by a script in another form)\n",
       false},
      {"a top-level link to a script outside", nullptr, allFiles.c_str(), "",
       [] {
         // Throwing here leaves the row out when underWine() is true, in the same way as
         // makeTestLink's failures.
         if (underWine()) throw std::runtime_error("Wine shows a link to a file as a plain file");
         writeBytes("elsewhere/linked.ks", "[playse storage=\"b.ogg\"]\n");
         writeBytes("sound/b.ogg", "x");  // used, so kept, once the link is scanned
         makeTestLink(fs::path("..") / "elsewhere" / "linked.ks",
                      fs::path("scenario") / "linked.ks", false);
       },
       "", false},
      {"scripts left out in sub-folders", nullptr, "#delete=true\nmain.ks\n", "",
       [] {
         // These scripts are not in the list. findUnreadScripts finds both, and they are named in
         // std::set order, a/b.ks before chapter2/end.ks, ahead of the unlisted-scripts hold.
         writeBytes("scenario/chapter2/end.ks", "[playse storage=\"b.ogg\"]\n");
         writeBytes("scenario/a/b.ks", "[l]\n");
         writeBytes("bgm/b.mp3", "x");
       },
       named + "a/b.ks\n" + named + "chapter2/end.ks\n", true},
      {"every script listed, in other spellings", nullptr,
       "#delete=true\nmain.ks,./ch1/a.ks,ch2\\b.ks\n", "",
       [] {
         // c.ks.txt does not end in .ks. With ./ch1/a.ks and ch2\b.ks matching their files, no
         // script is left out.
         for (const char* name : {"scenario/ch1/a.ks", "scenario/ch2/b.ks", "scenario/c.ks.txt"})
           writeBytes(name, "[l]\n");
       },
       "", false},
      {"an unlisted OLD.KS", nullptr, "#delete=true\nmain.ks\n", "",
       [] { writeBytes("scenario/OLD.KS", "[l]\n"); }, named + "OLD.KS\n", true},
      {"a script left out, the flag off", nullptr, "main.ks\n", "",
       [] { writeBytes("scenario/sub/left.ks", "[l]\n"); }, "", true},
      {"a listed script missing and one left out", nullptr, "#delete=true\nmain.ks,gone.ks\n",
       "", [] { writeBytes("scenario/sub/left.ks", "[l]\n"); }, incomplete, true},
      {"a file link to a listed script", nullptr,
       "#delete=true\nmain.ks\n", "", [] { makeTestLink("main.ks", "scenario/alias.ks", false); },
       "", false},
      {"a dangling .ks link in list mode", "Wine leaves a link that names no file out of a listing",
       "#delete=true\nmain.ks\n", "", [] { makeTestLink("/nowhere/x.ks", "scenario/dead.ks", false); },
       named + "dead.ks\n", true},
      {"a folder link in list mode", nullptr, "#delete=true\nmain.ks\n", "",
       [] { makeTestLink(fs::path("..") / "sound", fs::path("scenario") / "more", true); },
       named + "more\n", true},
      {"nothing in the way", nullptr, allFiles.c_str(), "", [] {}, "", false},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (leftOutOnWindows(c.what, c.posixOnly, skipped)) continue;
    TempProject project;
    writeBytes("Orvandel_config.csv", c.config);
    writeBytes("scenario/main.ks", std::string("[playse storage=\"used.ogg\"]\n") + c.script);
    writeBytes("sound/used.ogg", "x");
    writeBytes("sound/old.ogg", "x");
    try {
      c.setUp();
    } catch (const std::exception& e) {
      skipped += std::string(c.what) + ": " + e.what() + "; ";
      continue;
    }
    std::set<std::string> expected = filesBelow(".");
    // Rows that are not held lose only old.ogg, and held rows keep everything. That includes the
    // row with the flag off: runProper calls decideDeletionHolds only when the flag is on, so no
    // script is named there.
    if (!c.held) expected.erase(pathToNarrow(fs::path("sound") / "old.ogg"));

    const RunResult run = runTool();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = readBytes(findReport());
    if (!c.line.empty()) {
      EXPECT_TRUE(contains(report, c.line)) << report;
      EXPECT_TRUE(contains(run.out, c.line));
    }
    // A file kept for a script, or held, is no failure.
    EXPECT_EQ(contains(report, "[ERROR]"), c.line.starts_with("[ERROR]")) << report;
    // Scripts left out are named after the summary, and only with their hold.
    if (contains(c.line, named)) {
      // The names come right before the audio list heading, because runProper prints them after
      // the summary and before writeUnusedFiles. On the console they are followed at once by the
      // unlisted-scripts hold.
      EXPECT_TRUE(contains(report, c.line + "\n=== 音声ファイル一覧 ===\n"));
      EXPECT_TRUE(contains(run.out, c.line + unlisted));
      EXPECT_TRUE(contains(readBytes("Orvandel_error_log.txt"), c.line));
    } else {
      // Rows with any other hold name no script. decideDeletionHolds returns at the first hold
      // that applies, so the search for unlisted scripts never runs, as in the row where gone.ks
      // is missing.
      EXPECT_FALSE(contains(run.out, named));
    }
    EXPECT_EQ(filesBesideTheOutputs(), expected);
  }
  if (!skipped.empty()) GTEST_SKIP() << "rows left out: " << skipped;
}

TEST(RunDeletion, KeepsEveryFileThatAScriptNamesInAnyForm) {
  // Each row's `kept` files are named only in a form that the game reads
  // and the storage check does not; they were deleted once. `gone` files
  // are near misses. sound/old.ogg and bgm/old.ogg are named by nothing and
  // go, unless the row keeps them.
  struct Case {
    const char* what;
    const char* posixOnly;  // why the row cannot be made on Windows, or null
    const char* script;
    std::vector<const char*> kept;
    std::vector<const char*> gone;
    const char* line;  // a line of the report and the console, or null
  };
  const Case cases[] = {
      {"other tags and attributes", nullptr,
       "[fadeinbgm storage=\"title.ogg\" time=2000][fadeinse storage=\"rain.ogg\"]\n"
       "[glink text=\"go\" clickse=\"click.ogg\" enterse=enter.ogg]\n"
       "  @playbgm storage=\"ending.ogg\"\n",
       {"bgm/title.ogg", "sound/rain.ogg", "sound/click.ogg", "sound/enter.ogg",
        "bgm/ending.ogg"},
       {},
       "[INFO] スクリプトが参照しているためBGMファイルを残しました: title.ogg (named by a script in another form)\n"},
      {"other quoting", nullptr,
       "[playse storage=door.ogg][playse storage = 'bell.ogg']\n"
       "It's [playse storage='hit.ogg']\n",
       {"sound/door.ogg", "sound/bell.ogg", "sound/hit.ogg"}, {}, nullptr},
      {"no extension and format twins", nullptr,
       "[playse storage=\"chime\"][playse storage=gong][playbgm storage=\"town.ogg\"]\n",
       {"sound/chime.ogg", "sound/gong.wav", "bgm/town.ogg", "bgm/town.m4a"}, {}, nullptr},
      {"a name in a variable, and one computed", nullptr,
       "[eval exp=\"f.se='slash.ogg'\"]\n@bgm storage=&f.bgm\n", {"sound/slash.ogg", "bgm/old.ogg"},
       {}, "[WARNING] 実行時に決まる storage の値 (&) があるため、BGMファイルの削除を中止しました。\n"},
      {"a macro's parameter and its default", nullptr,
       "[macro name=knock][playse storage=%file|knock0.ogg][endmacro]\n"
       "[knock file=\"knock.ogg\"]\n",
       {"sound/knock.ogg", "sound/knock0.ogg"}, {}, nullptr},
      {"other spellings of one path", nullptr,
       "[playse storage=\"./a.ogg\"][playse storage=\"se//b.ogg\"][playse storage=\"x/../c.ogg\"]"
       "[playse storage=\"d.ogg \"][playse storage=\"e.ogg.\"][playse storage=\"se./f.ogg\"]\n",
       {"sound/a.ogg", "sound/se/b.ogg", "sound/c.ogg", "sound/d.ogg", "sound/e.ogg",
        "sound/se/f.ogg"},
       {}, nullptr},
      {"letter case beyond ASCII", nullptr,
       "[playse storage=\"ドアＡ.ogg\"][playse storage=\"Épée.ogg\"]"
       "[playbgm storage=\"Дверь.ogg\"][playbgm storage=\"ΘΕΜΑ.ogg\"]\n",
       {"sound/ドアａ.ogg", "sound/épée.ogg", "bgm/дверь.ogg", "bgm/θεμα.ogg"}, {},
       "[INFO] スクリプトが参照しているため効果音ファイルを残しました: ドアａ.ogg (named in another letter case)\n"},
      {"forms that only the attribute reader sees", nullptr,
       "  @playbgm storage=ending.ogg\n[playse storage = knock.ogg][fadeinbgm storage=town]\n",
       {"bgm/ending.ogg", "sound/knock.ogg", "bgm/town.ogg"}, {}, nullptr},
      {"a computed name in fadeinse holds the sound side only", nullptr,
       "[fadeinse storage=&f.se]\n", {"sound/old.ogg"}, {},
       "[WARNING] 実行時に決まる storage の値 (&) があるため、効果音ファイルの削除を中止しました。\n"},
      {"a computed name in fadeinbgm holds the BGM side only", nullptr,
       "[fadeinbgm storage=&f.bgm]\n", {"bgm/old.ogg"}, {},
       "[WARNING] 実行時に決まる storage の値 (&) があるため、BGMファイルの削除を中止しました。\n"},
      {"decomposed names", nullptr,
       "[playse storage=\"カ\u3099ラス.ogg\"][playse storage=ト\u3099ア]"
       "[playse storage=\"E\u0301PE\u0301E.OGG\"]\n"
       "[playbgm storage=\"\u1112\u1161\u11AB.ogg\"][playbgm storage=\"a\u0307\u0323.ogg\"]\n",
       {"sound/ガラス.ogg", "sound/ドア.wav", "sound/épée.ogg", "bgm/한.ogg", "bgm/\u1EA1\u0307.ogg"},
       {},
       "[INFO] スクリプトが参照しているため効果音ファイルを残しました: ガラス.ogg (named by a script in another form)\n"},
      {"a composed name for a decomposed file", "Wine may not keep a decomposed name as written",
       "[playse storage=\"ベル.ogg\"]\n", {"sound/ヘ\u3099ル.ogg"}, {}, nullptr},
      {"a voice-number pattern", nullptr,
       "[voconfig name=\"alice\" vostorage=\"alice_{number}.ogg\" number=1]\n"
       "[eval exp=\"f.v='voice/bob_{n}.ogg'\"][voconfig vostorage=\"carol{n}\"]\n",
       {"sound/alice_1.ogg", "sound/alice_12.ogg", "bgm/voice/bob_x.ogg", "sound/carol7.wav"},
       {"sound/bob_1.ogg", "sound/voice/x/bob_1.ogg"}, nullptr},
      {"folder steps", nullptr,
       "[playse storage=\"../bgm/town.ogg\"][preload storage=\"./data/bgm/title.ogg\"]\n"
       "<audio src=\"./data/sound/door.ogg\">\nnew Audio(\"data/bgm/field.ogg\");\n",
       {"bgm/town.ogg", "bgm/title.ogg", "sound/door.ogg", "bgm/field.ogg"}, {}, nullptr},
      {"a quote not closed in its tag", nullptr,
       "[playse storage=\"door.ogg] He said \"hello\".\n[bgm storage='a.ogg][l]'\n",
       {"sound/door.ogg", "bgm/a.ogg"}, {}, nullptr},
      {"near misses", nullptr,
       "[playse storage=\"se10\"][playse storage=\"bold.ogg\"][playse storage=%file]\n"
       "[image storage=&f.picture layer=0][playbgm storage=\"town.ogg.bak\"]\n"
       "[playse storage=\"ｶﾞﾗｽ.ogg\"][playse storage=\"ハ\u3099ス.ogg\"]\n",
       {}, {"sound/se1.ogg", "bgm/town.ogg", "sound/ガラス.ogg", "sound/ガス.ogg"}, nullptr},
      {"a key that does not spell the walked name", "a backslash is a separator on Windows",
       "", {"sound/.\\y.ogg"}, {"sound/y.ogg"},
       "[ERROR] 効果音ファイルの削除に失敗: ./y.ogg (not the file that was listed)\n"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (leftOutOnWindows(c.what, c.posixOnly, skipped)) continue;
    TempProject project;
    // Every row runs in list mode with deletion on, so only the names in main.ks can keep a file.
    writeBytes("Orvandel_config.csv", "#delete=true\nmain.ks\n");
    writeBytes("scenario/main.ks", c.script);
    for (const auto* files : {&c.kept, &c.gone}) {
      // pathFromNarrow turns the narrow UTF-8 names, non-ASCII letters included, into the
      // platform's path form.
      for (const char* file : *files) writeBytes(pathFromNarrow(file), "x");
    }
    writeBytes("sound/old.ogg", "x");
    writeBytes("bgm/old.ogg", "x");

    const RunResult run = runTool();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = readBytes(findReport());
    if (c.line != nullptr) {
      EXPECT_TRUE(contains(report, c.line)) << report;
      EXPECT_TRUE(contains(run.out, c.line));
    }
    // Only the last row expects a deletion failure. In every other row, a kept or held file must
    // leave no "[ERROR]" in the report.
    const bool failure = c.line != nullptr && std::string_view(c.line).starts_with("[ERROR]");
    EXPECT_EQ(contains(report, "[ERROR]"), failure) << report;
    for (const char* file : c.kept) EXPECT_TRUE(fs::exists(pathFromNarrow(file))) << file;
    for (const char* file : c.gone) EXPECT_FALSE(fs::exists(pathFromNarrow(file))) << file;
    for (const char* control : {"sound/old.ogg", "bgm/old.ogg"}) {
      // A control file survives only where the row lists it as kept, as the computed-name rows do
      // for their held side.
      const bool kept = std::find_if(c.kept.begin(), c.kept.end(), [&](const char* file) {
                          return std::string(file) == control;
                        }) != c.kept.end();
      EXPECT_EQ(fs::exists(control), kept) << control;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "rows left out: " << skipped;
}

TEST(RunSample, RunsOnTheBundledSampleProject) {
  const fs::path sample = testDataPath(ORVANDEL_SAMPLE_DIR);
  // The sample folder's location is set at build time. Where it is absent, the test is skipped
  // rather than failed.
  if (!fs::is_directory(sample)) GTEST_SKIP() << "no sample project at " << sample;
  TempProject project(false);
  // Entry by entry: copying a folder into an existing one fails with MinGW.
  for (const auto& entry : fs::directory_iterator(sample)) {
    fs::copy(entry.path(), entry.path().filename(), fs::copy_options::recursive);
  }
  // The snapshot is taken after the copy, so only the run's own changes can differ afterwards.
  const std::set<std::string> before = filesBelow(".");

  const RunResult run = runTool();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const fs::path report = findReport();
  ASSERT_FALSE(report.empty());
  const std::string text = readBytes(report);
  // The report starts with the mark and the deletion flag line, whatever the sample's flag is.
  EXPECT_EQ(text.rfind(bom + "[INFO] 未使用ファイル削除フラグ: ", 0), 0u);
  EXPECT_TRUE(contains(text, "\n=== 問題のあるタグ一覧 ===\n"));
  EXPECT_TRUE(contains(text, "\n=== 未使用のBGMファイル一覧 ===\n"));
  EXPECT_TRUE(contains(run.out, "全ての処理が完了しました: " + report.filename().string()));
  std::size_t completed = 0;
  // Each find starts one byte past the last hit, so every completion line at a line start is
  // counted once.
  for (std::size_t at = run.out.find("\n完了: "); at != std::string::npos;
       at = run.out.find("\n完了: ", at + 1)) {
    ++completed;
  }
  EXPECT_GE(completed, 1u);
  EXPECT_FALSE(fs::exists("temp_error_log.txt"));
  expectLogOpening(readBytes("Orvandel_error_log.txt"));
  // The sample keeps its unused audio: the run only adds the report and the log.
  std::set<std::string> after = filesBelow(".");
  after.erase("Orvandel_error_log.txt");
  after.erase(report.filename().string());
  // Only when the sample's configuration has no delete flag must the tree stay as it was; with
  // one, its unused audio may go.
  if (!contains(readBytes("Orvandel_config.csv"), "#delete")) {
    EXPECT_EQ(after, before);
  }
}
