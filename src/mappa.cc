#include "mappa.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "sor.h"

namespace {

constexpr const char* kShopDir = ".";
constexpr const char* kDataFiles[] = {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"};
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempRandomPart = 6;  // what CreateTemp adds after the mark

bool lock_failure_said = false;

// Whether `name` is a temporary file made for `base`: the mark and six letters or digits.
bool IsTempOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTempMark.size() + kTempRandomPart) return false;
  if (!name.starts_with(base) || name.substr(base.size(), kTempMark.size()) != kTempMark)
    return false;
  for (char c : name.substr(base.size() + kTempMark.size()))
    if (!(('0' <= c && c <= '9') || ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'))) return false;
  return true;
}

// Whether `path` is where one of the data files is written (the file, or a link's target).
bool IsDataTarget(const std::string& path) {
  for (const char* data_file : kDataFiles)
    if (path == WriteTargetOf(data_file)) return true;
  return false;
}

// Makes the renames into the directories of `targets`, and the shop directory's, durable.
int SyncDirectories(const std::vector<std::string>& targets, Lemez& lemez) {
  std::set<std::string> directories = {kShopDir};
  for (const std::string& target : targets) directories.insert(DirectoryOf(target));
  for (const std::string& directory : directories)
    if (int err = lemez.SyncDir(directory)) return err;
  return 0;
}

// One line of the journal: a new file and the data file it replaces.
struct Csere {
  std::string _temp;
  std::string _target;
  std::string _name = "";  // the data file, for messages (not in the journal)
};

std::string FormatNaplo(const std::vector<Csere>& changes) {
  std::string text;
  for (const Csere& change : changes) {
    AppendField(text, change._temp);
    AppendField(text, change._target);
    text.push_back('\n');
  }
  return text;
}

// The replacements a journal names. Only a data file's target and a temporary file made for it
// are taken, so that a journal, whoever wrote it, can rename nothing else.
std::vector<Csere> ParseNaplo(std::string_view text) {
  std::vector<Csere> changes;
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[2];
    if (SplitFields(line, fields) != 2 || !IsTempOf(fields[0], fields[1])) continue;
    Csere change = {std::string(fields[0]), std::string(fields[1])};
    if (IsDataTarget(change._target)) changes.push_back(std::move(change));
  }
  return changes;
}

void RemoveTemps(const std::vector<Csere>& changes, Lemez& lemez) {
  for (const Csere& change : changes) lemez.Remove(change._temp);
}

// Renames every new file over its data file and removes the journal. A new file that is gone
// was renamed already, by a run that was stopped before it removed the journal.
int FinishChange(const std::vector<Csere>& changes, Lemez& lemez) {
  std::vector<std::string> targets;
  for (const Csere& change : changes) {
    int err = lemez.Rename(change._temp, change._target);
    if (err && err != ENOENT) return err;
    targets.push_back(change._target);
  }
  if (int err = SyncDirectories(targets, lemez)) return err;
  lemez.Remove(kNaploFile);
  return 0;
}

// Finishes the change of a journal that a stopped run left.
void ReplayNaplo(Lemez& lemez) {
  std::optional<std::string> text = ReadFile(kNaploFile);
  if (!text) return;
  if (int err = FinishChange(ParseNaplo(*text), lemez)) ReportWriteFailure(kNaploFile, err);
}

// Puts the journal of `changes` in place, durably: from here on the change has happened.
int WriteNaplo(const std::vector<Csere>& changes, Lemez& lemez) {
  std::string text = FormatNaplo(changes);
  std::string temp;
  auto write = [&text](Kimenet& out) { out.Text().append(text); };
  if (int err = WriteTempFile(kNaploFile, write, nullptr, lemez, temp)) return err;
  if (int err = lemez.Rename(temp, kNaploFile)) {
    lemez.Remove(temp);
    return err;
  }
  if (int err = lemez.SyncDir(kShopDir)) {
    lemez.Remove(kNaploFile);
    return err;
  }
  return 0;
}

// Removes the temporary files made for `target` that a stopped write left beside it.
void RemoveTempsOf(const std::string& target, Lemez& lemez) {
  std::string directory = DirectoryOf(target);
  std::string base = std::filesystem::path(target).filename().string();
  std::vector<std::string> names;
  if (lemez.ListDir(directory, names)) return;
  for (const std::string& name : names)
    if (IsTempOf(name, base)) lemez.Remove((std::filesystem::path(directory) / name).string());
}

}  // namespace

MappaZar::MappaZar(Lemez& lemez, ZarVaras) : _lemez(lemez) {
  if (int err = lemez.Lock(kShopDir, _fd); err && !lock_failure_said) {
    lock_failure_said = true;
    std::fprintf(stderr, "A bolt mappaja nem zarolhato (%s), zar nelkul folytatjuk.\n",
                 std::strerror(err));
  }
  ReplayNaplo(lemez);
}

MappaZar::~MappaZar() {
  if (_fd >= 0) _lemez.Unlock(_fd);
}

void CleanUpMappa(Lemez& lemez) {
  MappaZar zar(lemez, ZarVaras::kKorlatlan);
  RemoveTempsOf(kNaploFile, lemez);
  for (const char* data_file : kDataFiles) RemoveTempsOf(WriteTargetOf(data_file), lemez);
}

namespace {

// Keeps the failure in `hiba`, or prints it when there is none to keep it in; false.
bool Failed(const std::string& path, int err, MentesHiba* hiba) {
  if (hiba != nullptr)
    *hiba = {path, err};
  else
    ReportWriteFailure(path, err);
  return false;
}

}  // namespace

bool CommitFiles(const std::vector<UjTartalom>& files, Lemez& lemez, MentesHiba* hiba) {
  std::vector<Csere> changes;
  for (const UjTartalom& file : files) {
    std::string target = WriteTargetOf(file._path);
    std::string temp;
    if (int err = WriteTempFile(target, file._write, file._current, lemez, temp)) {
      RemoveTemps(changes, lemez);
      return Failed(file._path, err, hiba);
    }
    if (!temp.empty()) changes.push_back({temp, target, file._path});
  }
  if (changes.empty()) return true;
  if (changes.size() == 1) {
    // One rename is a change whole by itself.
    int err = MoveIntoPlace(changes[0]._temp, changes[0]._target, lemez);
    return err == 0 || Failed(changes[0]._name, err, hiba);
  }
  if (int err = WriteNaplo(changes, lemez)) {
    RemoveTemps(changes, lemez);
    return Failed(kNaploFile, err, hiba);
  }
  // The change has happened; a failure from here on is finished by the next run to lock.
  if (int err = FinishChange(changes, lemez)) ReportWriteFailure(kNaploFile, err);
  return true;
}
