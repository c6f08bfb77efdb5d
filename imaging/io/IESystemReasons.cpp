#include "imaging/io/IESystemReasons.h"

#include <cerrno>
#include <new>

#include "imaging/io/IEReadLimits.h"
#include "rtl/Exception.h"

TIEReason IEReasonOfSystemError(int ErrorCode, bool Writing) {
  using R = TIECommonReason;
  switch (ErrorCode) {
    case 0:
      return IECommonReason(Writing ? R::WriteFailed : R::DataEndsEarly);
    // On a save, a name whose folder is missing.
    case ENOENT:
    case ENOTDIR:
      return IECommonReason(Writing ? R::FolderMissing : R::FileMissing);
    case EISDIR:
      return IECommonReason(R::IsFolder);
    case kNotRegularFileError:
      return IECommonReason(R::NotAFile);
    case EACCES:
    case EPERM:
      return IECommonReason(Writing ? R::NoWritePermission : R::NoReadPermission);
    case EROFS:
      return IECommonReason(R::ReadOnlyDisk);
    case ENOSPC:
      return IECommonReason(R::DiskFull);
    case EDQUOT:
      return IECommonReason(R::QuotaFull);
    case EFBIG:
      return IECommonReason(R::FileTooLargeForDisk);
    case ENOMEM:
      return IECommonReason(R::OutOfMemory);
    default:
      return IECommonReason(Writing ? R::WriteFailed : R::ReadFailed, ErrorCode);
  }
}

TIEReason IEReasonOfException(std::exception_ptr Failure, bool Writing, bool RowsRead) {
  using R = TIECommonReason;
  try {
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    return IECommonReason(R::OutOfMemory);
  } catch (const EOutOfMemory&) {
    return IECommonReason(R::OutOfMemory);
  } catch (const EFCreateError& e) {
    return IEReasonOfSystemError(e.ErrorCode(), true);
  } catch (const EFOpenError& e) {
    return IEReasonOfSystemError(e.ErrorCode(), Writing);
  } catch (const EWriteError& e) {
    return IEReasonOfSystemError(e.ErrorCode(), true);
  } catch (const EReadError& e) {
    // A read the stream could not meet in full: the data end there.
    if (e.ErrorCode() == 0 && !Writing && RowsRead) return IECommonReason(R::DataEndsBeforeLastRow);
    return IEReasonOfSystemError(e.ErrorCode(), Writing);
  } catch (const EStreamError& e) {
    if (e.ErrorCode() != 0) return IEReasonOfSystemError(e.ErrorCode(), Writing);
    // A position or size the stream refuses: a reader led there by its
    // data's offsets, or a writer whose stream cannot take its file.
    return IECommonReason(Writing ? R::WriteFailed : R::DamagedData);
  } catch (...) {
    return IECommonReason(Writing ? R::WriteFailed : R::DamagedData);
  }
}
