// What the system says as a load or a save meets a file, and what an
// exception a reader or writer raises stands for: each a reason of those any
// reader or writer gives (IEReadLimits.h), so that a failure the program
// did not choose is told as truly as one it did.
#pragma once

#include <exception>

#include "imaging/io/IELoadOutcome.h"

// The reason of the system's error number ErrorCode (errno, or rtl's
// kNotRegularFileError), met as a file was read or opened for reading, or
// as one was written or created (Writing). 0 is a transfer that stopped
// short without an error: data that end, or a write the stream took only
// part of.
TIEReason IEReasonOfSystemError(int ErrorCode, bool Writing);

// The reason of the exception Failure, raised by a reader (RowsRead: after
// it had decoded rows of the picture) or a writer (Writing). The stream's
// errors are the system's; an allocation that failed is the memory's; any
// other exception of a reader is damaged data that broke it, as readers
// report bad data, and of a writer a file left unwritten.
TIEReason IEReasonOfException(std::exception_ptr Failure, bool Writing, bool RowsRead = false);
