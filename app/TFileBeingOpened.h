#pragma once
// The file an open road works on: its name, the format its extension names,
// told once for the whole road, and the file itself, opened at the road's
// first read of it and held open for the later ones (the plain read, the
// decryptions, the plain read shown again).

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/io/TImagoIO.h"

class EFOpenError;
class TFileStream;

// Why a file cannot be read, as far as the system tells.
enum class TOpenFailure : uint8_t {
  kNone,          // it opened
  kMissing,       // no file of that name in its folder, or no longer
  kNoFolder,      // its folder does not exist
  kFolder,        // a folder
  kNotAFile,      // a pipe, a device or a socket
  kNoPermission,  // the system does not let this user read it
  kOther          // another refusal of the system, of SystemError
};

class TFileBeingOpened {
 public:
  explicit TFileBeingOpened(std::string Name);
  ~TFileBeingOpened();
  TFileBeingOpened(const TFileBeingOpened&) = delete;
  TFileBeingOpened& operator=(const TFileBeingOpened&) = delete;

  const std::string& Name() const { return route_.Name; }
  // How a load reads it: a web address, or the format of the extension's
  // entry and that format's reader.
  const TImagoIO::TNameRoute& Route() const { return route_; }
  // The format of the extension's entry; ieftUnknown when no reader takes it.
  int32_t Type() const { return route_.Type(); }
  // Whether a plain read goes through Stream; else it goes by the name (web
  // addresses, videos, metafiles, names no reader takes).
  bool ReadThroughStream() const { return route_.ReadsThroughStream(); }
  // Opens the file for the road, whichever way its reads go: kNone once it
  // is open, else why it does not open. A web address is not opened here
  // (its load fetches it) and gives kNone.
  TOpenFailure Open();
  // A read by the name that could not open the file: why, noted as Open
  // notes it.
  TOpenFailure NoteFailure(const EFOpenError& Error);
  // Why the file did not open at the last Open or NoteFailure; kNone when it
  // did. For kOther, the system's error number.
  TOpenFailure Failure() const { return failure_; }
  int SystemError() const { return system_error_; }
  // The file, opened for reading at the first call. Raises when it cannot be
  // opened (missing, a folder, a pipe).
  TFileStream& Stream();
  // The same, or null when the file cannot be opened.
  TFileStream* StreamIfOpens();
  // Its size in bytes: the open file's, else what the file system says
  // without opening it (0 or less when it cannot tell).
  int64_t Size();

 private:
  TImagoIO::TNameRoute route_;
  std::unique_ptr<TFileStream> stream_;
  TOpenFailure failure_ = TOpenFailure::kNone;
  int system_error_ = 0;
};
