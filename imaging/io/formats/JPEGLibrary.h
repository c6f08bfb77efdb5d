// The bridge to the system's JPEG library that the writer in order and the
// writer in bands share: the error manager that turns the library's errors
// into long jumps back to a guard, the settings of a save, and the guards
// of the calls a save makes. A guard is a small function that holds nothing
// with a destructor, so the jump skips no C++ clean-up; each returns false
// when the library raised an error.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The library's headers expect size_t and FILE to be declared first, and
// define TRUE and FALSE as macros, so they come after the platform types.
#include <jerror.h>
#include <jpeglib.h>

namespace jpeg_library {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool* abort;
  int32_t warnings;
  // Where the coded data ran out: the scan number and the row of blocks
  // (iMCU row) being decoded when the decoder first lacked data. A restart
  // marker read after it resumes real data (a damaged interval of a camera
  // file resynchronises there), and clears it.
  bool starved;
  int starved_scan;
  JDIMENSION starved_row;
  // Set once the first scan's data have ended for good, with the rows of
  // blocks they held.
  bool first_scan_ended;
  JDIMENSION first_scan_rows;
  // Set at the first sign of corrupt coded data, with the row of blocks the
  // decoder was at (all ones where that cannot be told).
  bool corrupt;
  JDIMENSION corrupt_row;
  char text[JMSG_LENGTH_MAX + 32];
};

// Every routine ours, texts from the program's own table; an error sets
// *abort (when not null) and jumps back to the guard.
void InitErrorMgr(ErrorMgr& err, bool* abort);

struct CompressSettings {
  int components;
  J_COLOR_SPACE in_space;
  J_COLOR_SPACE jpeg_space;
  UINT16 dpi_x, dpi_y;
  J_DCT_METHOD dct;
  bool optimize;
  int smoothing;
  int quality;
  bool jfif;
  bool progressive;
};

bool GuardCreateCompress(j_compress_ptr c, ErrorMgr* e);
bool GuardSetupCompress(j_compress_ptr c, ErrorMgr* e, const CompressSettings* s);
bool GuardStartCompress(j_compress_ptr c, ErrorMgr* e);
bool GuardFinishCompress(j_compress_ptr c, ErrorMgr* e);

// From here a picture pays for being cut into bands on the pool, read or
// written.
constexpr int64_t kBandsFromPixels = int64_t{4} << 20;
// From here a scan is read by our entropy decoder where it may: below, what
// it saves is too little to tell.
constexpr int64_t kOwnEntropyFromPixels = int64_t{1} << 18;

}  // namespace jpeg_library
