// What the system says of a file, and what an exception a reader or writer
// raises, each told by a reason of its own: the table of error numbers read
// and written, and the exceptions' kinds.
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/IESystemReasons.h"
#include "rtl/Exception.h"

namespace {

using R = TIECommonReason;

TEST(SystemReasons, EachErrorNumberIsToldByItsReason) {
  const struct {
    int error;
    TIEReason reading, writing;
  } cases[] = {
      {ENOENT, IECommonReason(R::FileMissing), IECommonReason(R::FolderMissing)},
      {ENOTDIR, IECommonReason(R::FileMissing), IECommonReason(R::FolderMissing)},
      {EISDIR, IECommonReason(R::IsFolder), IECommonReason(R::IsFolder)},
      {kNotRegularFileError, IECommonReason(R::NotAFile), IECommonReason(R::NotAFile)},
      {EACCES, IECommonReason(R::NoReadPermission), IECommonReason(R::NoWritePermission)},
      {EPERM, IECommonReason(R::NoReadPermission), IECommonReason(R::NoWritePermission)},
      {EROFS, IECommonReason(R::ReadOnlyDisk), IECommonReason(R::ReadOnlyDisk)},
      {ENOSPC, IECommonReason(R::DiskFull), IECommonReason(R::DiskFull)},
      {EDQUOT, IECommonReason(R::QuotaFull), IECommonReason(R::QuotaFull)},
      {EFBIG, IECommonReason(R::FileTooLargeForDisk), IECommonReason(R::FileTooLargeForDisk)},
      {ENOMEM, IECommonReason(R::OutOfMemory), IECommonReason(R::OutOfMemory)},
      {EIO, IECommonReason(R::ReadFailed, EIO), IECommonReason(R::WriteFailed, EIO)},
      {0, IECommonReason(R::DataEndsEarly), IECommonReason(R::WriteFailed)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IEReasonOfSystemError(c.error, false), c.reading) << c.error;
    EXPECT_EQ(IEReasonOfSystemError(c.error, true), c.writing) << c.error;
  }
  // The system's own words stand beside ours for an error of no reason of
  // its own; a write taken only in part has none to give.
  EXPECT_EQ(IEReasonText(IECommonReason(R::ReadFailed, EIO)),
            "The file could not be read (the system says: Input/output error).");
  EXPECT_EQ(IEReasonText(IECommonReason(R::WriteFailed)), "The file could not be written whole.");
}

TIEReason Of(const std::exception_ptr& Failure, bool Writing, bool RowsRead = false) {
  return IEReasonOfException(Failure, Writing, RowsRead);
}

TEST(SystemReasons, EachExceptionIsToldByItsReason) {
  EXPECT_EQ(Of(std::make_exception_ptr(std::bad_alloc()), false), IECommonReason(R::OutOfMemory));
  EXPECT_EQ(Of(std::make_exception_ptr(EOutOfMemory("no room")), true), IECommonReason(R::OutOfMemory));
  EXPECT_EQ(Of(std::make_exception_ptr(EFOpenError("x", ENOENT)), false), IECommonReason(R::FileMissing));
  EXPECT_EQ(Of(std::make_exception_ptr(EFCreateError("x", EACCES)), false), IECommonReason(R::NoWritePermission));
  EXPECT_EQ(Of(std::make_exception_ptr(EWriteError("x", ENOSPC)), true), IECommonReason(R::DiskFull));
  EXPECT_EQ(Of(std::make_exception_ptr(EReadError("x", EIO)), false), IECommonReason(R::ReadFailed, EIO));
  // A read the stream met only in part: the data end, before the picture's
  // first row or after some of them.
  EXPECT_EQ(Of(std::make_exception_ptr(EReadError("Stream read error")), false), IECommonReason(R::DataEndsEarly));
  EXPECT_EQ(Of(std::make_exception_ptr(EReadError("Stream read error")), false, true),
            IECommonReason(R::DataEndsBeforeLastRow));
  // A position the data led a reader to that the stream refuses.
  EXPECT_EQ(Of(std::make_exception_ptr(EStreamError("Invalid stream position")), false),
            IECommonReason(R::DamagedData));
  // Anything else a reader raises broke it on its data; a writer, its file.
  EXPECT_EQ(Of(std::make_exception_ptr(std::runtime_error("x")), false), IECommonReason(R::DamagedData));
  EXPECT_EQ(Of(std::make_exception_ptr(std::runtime_error("x")), true), IECommonReason(R::WriteFailed));
}

}  // namespace
