#ifndef QUILLORN_DRIVER_CONVERSION_PASS_H
#define QUILLORN_DRIVER_CONVERSION_PASS_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "driver/report.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "swf/body_reader.h"
#include "swf/header.h"
#include "swf/tag_scan.h"
#include "swfout/stdio_file.h"

/// What the pass does to the movie.
struct PassMode {
  bool revert = false;               // /R: Version 8 and the bit cleared
  bool fileAttributesFirst = false;  // /A: conversion puts FileAttributes first
};

/// Whether the pass gates a movie by what a player sees (its first tag)
/// rather than by its Version: a conversion with /A.
bool gatesByPlayer(const PassMode& mode);
/// What a finished pass did to the FileAttributes tag under /A.
enum class AttributesChange { None, Moved, Inserted };

/// What a pass did to the movie, for the line that -v prints.
struct PassEffect {
  unsigned versionBefore = 0;  // the input's Version, once its header is read
  unsigned versionAfter = 0;   // the output's, after Finished
  AttributesChange attributes = AttributesChange::None;
  bool playsAsAvm2 = false;    // after Refused under /A: the movie plays as AVM2 already
};

/// What a pass that did not fail came to. The pass prints nothing: the run
/// prints the notes.
struct PassDone {
  bool refused = false;  // the gate skipped the input; nothing written
  bool warning = false;  // after a conversion without /A: the body's first
                         // tag is not a FileAttributes tag with a flags
                         // byte, so players keep it in AVM1
  bool holdsAbc = false;  // after a revert: the movie holds DoABC or
                          // DoABC2, which stops running as AVM1
  PassEffect effect;
};

/// What a pass gives back: what it came to, or the report of what failed
/// (the run then ends with status 1).
using PassResult = Result<PassDone>;

/// The input of a pass: its file, read from its header on, and the source
/// of its body.
class CPassInput {
 public:
  CPassInput() = default;
  CPassInput(const CPassInput&) = delete;
  CPassInput& operator=(const CPassInput&) = delete;

  /// Opens the SWF at `path` (or reads `opened` instead, which stays open),
  /// reads its header, gates it for `mode` and chooses the source of its
  /// body; failures name the input `name`. The gate is the Version's
  /// (conversion: below 9; revert: 9 or more) except where gatesByPlayer:
  /// there the first chunk is read and the movie taken when a player runs
  /// it as AVM1 (playsAsAvm2 is false), and that chunk is held for the
  /// pass. The source of a conversion may yield the body's rest as the
  /// original's own blocks (CBodyReader::rest), and a revert's hands its
  /// watch (abcWatch) what that rest decodes to. @returns the body ready
  /// to read, `refused` by the gate, or a failure.
  PassResult open(const std::string& path, const std::string& name, const PassMode& mode,
                  std::FILE* opened);

  // The steps of open() that /L takes too, without the gate and its refusals.
  /// Opens the file and reads its header into header(); fails when the
  /// file cannot be opened or its header read.
  Result<> openFile(const std::string& path, const std::string& name, std::FILE* opened);
  /// The same for /L, where a FIFO named by `file` itself is refused
  /// (NotRegularFile), a name in a folder that is a link is not opened
  /// (ReplacedByLink), and no open waits for a writer.
  Result<> openFileWithoutWaiting(const platform::FileInFolder& file, const std::string& name);
  /// Chooses the source of the body of a movie whose header was read, and
  /// sets it up.
  Result<> chooseSource();

  const std::string& name() const { return inputName; }
  std::FILE* file() const { return input; }
  const Header& header() const { return inputHeader; }
  CBodyReader& source() { return *bodySource; }
  /// After open() for a revert: the look for AS3 code, which the source
  /// hands what its rest decodes to; else null.
  CAbcWatch* abcWatch() { return watch.get(); }
  /// Hands over the first chunk where open() read it for the gate, once:
  /// its bytes into `chunk` (kEditWindow bytes at least), and its count and
  /// end as the source said. Nothing when none is held.
  std::optional<Chunk> takeHeldChunk(unsigned char* chunk);

 private:
  /// The file is open: its buffer, then its header.
  Result<> readHeader(const std::string& name, std::FILE* opened);

  std::string inputName;
  std::unique_ptr<char[]> buffer;  // outlives `ownFile`, which reads through it
  StdioFile ownFile;
  std::FILE* input = nullptr;
  Header inputHeader;
  bool forConversion = false;         // open() chose the source: it may splice
  std::unique_ptr<CAbcWatch> watch;   // outlives bodySource, which may take it
  std::unique_ptr<CBodyReader> bodySource;
  std::unique_ptr<unsigned char[]> held;      // the first chunk, read by the gate
  Chunk heldChunk;
};

/// Refuses the uncompressed movie in `input` (read from its start, and put
/// back there) if it, or what `mode` makes of it (the tag /A inserts), is
/// longer than any FileLength can count, before any output is made for it.
/// Fails with BodyTooLong naming `name`.
Result<> refuseBeyondFileLength(std::FILE* input, const std::string& name, const PassMode& mode = PassMode());

/// Converts (or, in revert mode, reverts) the body of `input`, opened and
/// gated, into a new SWF at `outputPath` (or into `opened`, which the pass
/// then owns and closes). @returns what it did once the output is
/// complete, or a failure (TerminateFailed where finishing the output
/// failed); an output that the pass began and did not finish is left with
/// FileLength 0. The file the pass creates at
/// `outputPath` is made by `owner`, the only file it may remove; without
/// one, the file made there is left to the caller, as the pass leaves it.
PassResult convert(CPassInput& input, const std::string& outputPath, std::FILE* opened, const PassMode& mode,
                   platform::COwnedFile* owner = nullptr);

/// The whole pass, both steps: the SWF at `inputPath` into `outputPath`,
/// both paths to open; failures name the input `inputName`, its qualified
/// form. An `openedInput` is read instead of opening `inputPath` and stays
/// open; an `openedOutput` is written instead of creating `outputPath`, and
/// is always closed by the pass.
PassResult runConversionPass(const std::string& inputPath, const std::string& inputName,
                             const std::string& outputPath, const PassMode& mode,
                             std::FILE* openedInput = nullptr, std::FILE* openedOutput = nullptr,
                             platform::COwnedFile* owner = nullptr);

#endif  // QUILLORN_DRIVER_CONVERSION_PASS_H
