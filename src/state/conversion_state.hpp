#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/deferred_writes.hpp"
#include "io/file_names.hpp"
#include "io/file_system.hpp"
#include "io/folder_listing_cache.hpp"
#include "io/read_ahead.hpp"
#include "io/write_behind.hpp"
#include "state/pattern_state.hpp"
#include "state/reference_files.hpp"
#include "state/registration_sink.hpp"
#include "state/title_items.hpp"
#include "state/undo_sink.hpp"
#include "state/write_views.hpp"
#include "tables/code_list.hpp"
#include "tables/pattern_table.hpp"
#include "tables/soil_dictionaries.hpp"

namespace v4 {

// The directories, the data set and the tables a data set's steps work with: the part of their
// context that a copy takes over as it stands.
struct DataSetPlaces {
  // The folder holding "Patdat32.ini" and "Patdat.ini".
  std::string settingsDir;
  // Prefixes to which file names are appended directly (usable ones end with "/"); the empty
  // text means there is no setting.
  std::string newPatternDir;
  std::string oldPatternDir;

  // The data set being converted, without its trailing "/", and its place in the scan's list
  // (none before the first).
  std::string dataSetDir;
  std::optional<std::size_t> dataSetIndex;
  // The run's folder listings behind the file system, which the steps hold the data-set folder
  // in while they convert its files (see FolderListingCache); none where it keeps none.
  FolderListingCache* folderListings = nullptr;
  // Whether a file the steps write whole in the data set's folder has its writing to the disk
  // begun as it is closed (OutputFile::BeginWriting): so with several jobs, where the workers
  // then share what the drive sync would do alone (doc/design.md, section 5).
  bool beginWritingOnClose = false;

  // Loaded at start-up and fixed afterwards; the contexts of a run share them.
  std::shared_ptr<const SoilDictionaries> dictionaries = std::make_shared<const SoilDictionaries>();
  // The reference files read so far, held while they stay unchanged; the copies of a context
  // share the holder of the run's.
  std::shared_ptr<ReferenceFiles> references = std::make_shared<ReferenceFiles>();

  std::string DataSetFile(std::string_view name) const { return JoinPath(dataSetDir, name); }
  std::string NewPatternFile(std::string_view name) const {
    return newPatternDir + std::string(name);
  }
  std::string OldPatternFile(std::string_view name) const {
    return oldPatternDir + std::string(name);
  }
};

// What the steps that convert one data set's own files work with: the file system to read,
// the views to write through, and the places above. These steps read the shared reference
// files but change none of them, so a parallel run gives every data set under way a context of
// its own (a copy of the run's) and runs them beside each other.
//
// A step reads through `fs` and writes through one of the two write views, the data set's own
// folder or the shared files (doc/design.md, section 7): it has no other way to change a file,
// so none of its changes escapes its data set's account.
struct DataSetContext : DataSetPlaces {
  // `file_system` is read and written through; `lane_writes`, when given, is what the run's own
  // context writes the data set's folder through instead (the writes it defers). A copy writes
  // straight through the file system, with views of its own.
  explicit DataSetContext(FileSystem& file_system, FileSystem* lane_writes = nullptr)
      : fs(file_system),
        dataSetFiles(lane_writes != nullptr ? *lane_writes : file_system, *this),
        sharedFiles(file_system, *this),
        files_(file_system) {}
  DataSetContext(const DataSetContext& other)
      : DataSetPlaces(other),
        fs(other.files_),
        dataSetFiles(other.files_, *this),
        sharedFiles(other.files_, *this),
        files_(other.files_) {}
  DataSetContext& operator=(const DataSetContext&) = delete;

  FileReader& fs;
  // Where the steps write the data set's files, and where they write the shared files.
  mutable DataSetFolderWrites dataSetFiles;
  mutable SharedFileWrites sharedFiles;

  // The code list at `path`, read as `layout` says and held by the run's reference files.
  CodeList ReferenceList(std::string path, CodeListLayout layout = {}) const {
    return CodeList(fs, std::move(path), layout, references.get());
  }

 private:
  FileSystem& files_;
};

// Everything a conversion run shares between its steps: besides the context of the data set
// being converted, the data sets found, the KS table, the pattern state and the title items,
// which only the steps of the shared files use. The application owns one per run and passes it
// by reference; nothing of it is global.
// The folder listings a run keeps (see FolderListingCache), in front of the file system the
// run was given, and the writes of the title sheets and layers in front of them. A base of
// ConversionState, so that it stands before the context that reaches the file system through it.
struct KeptFolderListings {
  explicit KeptFolderListings(FileSystem& file_system)
      : writeBehind(file_system),
        listings(writeBehind),
        readAhead(listings),
        dataSetWrites(readAhead) {}
  // The files the one thread of a run with one job creates in its data set's folder, written by
  // a thread of their own while it goes on (see WriteBehind); straight through otherwise.
  WriteBehind writeBehind;
  FolderListingCache listings;
  // The files of the data sets read ahead of their conversion, in front of the listings: what
  // the steps read, change and find goes through it (see ReadAhead).
  ReadAhead readAhead;
  // What the run's own `dataSetFiles` writes through, so that the title sheets and the layers
  // write the files of the data set's folder straight through, unless a run with several jobs
  // defers them (see DeferredWrites). The steps write through the views, never through this.
  DeferredWrites dataSetWrites;
};

struct ConversionState : KeptFolderListings, DataSetContext {
  // Every step reaches `file_system` through the run's read-ahead and kept listings, which the
  // run uses while it converts; at other times every call goes straight through. The views
  // refer to this state's own fields (doc/design.md, section 7).
  explicit ConversionState(FileSystem& file_system)
      : KeptFolderListings(file_system), DataSetContext(readAhead, &dataSetWrites) {
    folderListings = &listings;
  }
  // Begins the next round in which the run's listings and reference files are compared with
  // the folders and files once each (see FolderListingCache, ReferenceFiles): the run calls it
  // as it begins each batch of data sets.
  void NextStampRound() {
    listings.NextRound();
    references->NextRound();
  }

  // fs refers to this state's own read-ahead.
  ConversionState(const ConversionState&) = delete;
  ConversionState& operator=(const ConversionState&) = delete;

  // The data-set folders the scan found, each with its trailing "/".
  std::vector<std::string> dataSetList;

  PatternTable ksTable;
  PatternState patterns;
  TitleItems titleItems;

  // The run's exclusive hold on newPatternDir while it has one, so that no other conversion
  // changes the shared files meanwhile (see app/pattern_dir_lock.hpp).
  std::unique_ptr<FileLock> patternDirLock;
  // What the run absorbed by design and the user should still hear of (a folder the scan could
  // not list, a symbolic link it did not follow, a dictionary left empty): one line each, in
  // the order they came. They change neither the outcome nor the files written.
  std::vector<std::string> warnings;
  // Told of every soil name registered; none when nobody listens.
  RegistrationSink* registrationSink = nullptr;
  // Keeps what each run changes, so that it can be taken back; none when nothing is kept.
  UndoSink* undoSink = nullptr;
  // Called before a title sheet adds a name to a code list of the new pattern-data directory;
  // none outside a run. The run gives every data set converted before it its "X1.txt" first:
  // their title sheets looked codes up in the list as it stood then, and a data set left
  // without "X1.txt" is converted again by the next run, which must find the list so too.
  std::function<void()> beforeListExtended;
};

// Reads "Patdat.ini" into state.oldPatternDir, as the conversions that use the old
// pattern-data directory do before each use, and gives the value. The file is found anew each
// time (an absent one is left behind empty, as ReadPatternDirSetting does); its value is read
// again only when the file changed since the run last read it.
const std::string& ReadOldPatternDir(DataSetContext& state);

}  // namespace v4
