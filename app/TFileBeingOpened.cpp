#include "app/TFileBeingOpened.h"

#include <sys/stat.h>

#include <cerrno>

#include "rtl/Exception.h"
#include "rtl/FileUtils.h"
#include "rtl/TStream.h"

TFileBeingOpened::TFileBeingOpened(std::string Name) : route_(TImagoIO::RouteOfName(Name)) {}

TFileBeingOpened::~TFileBeingOpened() = default;

TOpenFailure TFileBeingOpened::Open() {
  failure_ = TOpenFailure::kNone;
  system_error_ = 0;
  if (route_.WebScheme > 0 || stream_) return failure_;
  try {
    Stream();
  } catch (const EFOpenError& e) {
    return NoteFailure(e);
  }
  return failure_;
}

TOpenFailure TFileBeingOpened::NoteFailure(const EFOpenError& Error) {
  system_error_ = Error.ErrorCode();
  switch (system_error_) {
    // None of the name, or a folder on the way that is none: the file is
    // not there, nor, it may be, its folder.
    case ENOENT:
    case ENOTDIR:
      failure_ = DirectoryExists(ExtractFileDir(ExpandFileName(Name()))) ? TOpenFailure::kMissing
                                                                         : TOpenFailure::kNoFolder;
      break;
    case EACCES:
    case EPERM: failure_ = TOpenFailure::kNoPermission; break;
    case EISDIR: failure_ = TOpenFailure::kFolder; break;
    case 0:
    case kNotRegularFileError: {
      // The system opened it, and it was no regular file: what it is, as it
      // is now (gone meanwhile, it is missing).
      struct stat st;
      if (::stat(Name().c_str(), &st) != 0)
        failure_ = TOpenFailure::kMissing;
      else
        failure_ = S_ISDIR(st.st_mode) ? TOpenFailure::kFolder : TOpenFailure::kNotAFile;
      break;
    }
    default: failure_ = TOpenFailure::kOther; break;
  }
  return failure_;
}

TFileStream& TFileBeingOpened::Stream() {
  if (!stream_) stream_ = std::make_unique<TFileStream>(Name(), fmOpenRead | fmShareDenyNone);
  return *stream_;
}

TFileStream* TFileBeingOpened::StreamIfOpens() {
  try {
    return &Stream();
  } catch (const EFOpenError&) {
    return nullptr;
  }
}

int64_t TFileBeingOpened::Size() { return stream_ ? stream_->Size() : FileSizeOf(Name()); }
