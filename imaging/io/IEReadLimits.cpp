/*
 * Judges, before a reader allocates, whether the sizes a file claims are believable: against the
 * data the stream still holds, against free memory and temporary disk space, and against fixed
 * bounds. IEClaimPlausible joins the caller's data verdict with the machine check and refuses
 * through the progress record with one of the common reasons. Those reasons are worded from the
 * table here, where %0 to %3 take the reason's numbers and %4 and %5 the strings passed beside
 * them.
 */
#include "imaging/io/IEReadLimits.h"

#include <cstring>
#include <limits>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEFileBuffer.h"
#include "rtl/TStream.h"

int64_t IEBytesLeft(TStream* Stream) {
  // A null stream, one whose size or position throws, or a position past the end all count as no
  // bytes left.
  if (!Stream) return 0;
  try {
    const int64_t left = Stream->Size() - Stream->Position();
    return left > 0 ? left : 0;
  } catch (...) {
    return 0;
  }
}

bool IEDataCanHold(int64_t Decoded, int64_t Data, int64_t MaxRatio) {
  // Pictures up to the small-image bound pass whatever the data; larger ones need some data and a
  // positive ratio.
  if (Decoded <= kIESmallImageBytes) return true;
  if (Data <= 0 || MaxRatio <= 0) return false;
  // Tests ceil(Decoded / MaxRatio) <= Data without rounding up in the division: were 1001 decoded
  // bytes past the small bound, ratio 10 needs 101 data bytes, since 100 <= 101 - 1 holds and 100
  // <= 100 - 1 does not.
  return Decoded / MaxRatio <= Data - (Decoded % MaxRatio == 0 ? 0 : 1);
}

int64_t IEMaxInflatedBytes(int64_t Compressed) {
  if (Compressed <= 0) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Saturates at the largest int64 when the product would exceed it.
  return Compressed > kMax / kIEDeflateMaxRatio ? kMax : Compressed * kIEDeflateMaxRatio;
}

int64_t IEImageBytes(int64_t Width, int64_t Height, TIEPixelFormat Format, bool Alpha) {
  // Empty sizes, ieNoFormat and any value past ieCIELab give 0 bytes.
  if (Width <= 0 || Height <= 0 || Format == ieNoFormat || Format > ieCIELab) return 0;
  // Claims beyond what 64 bits count saturate: no machine holds them anyway.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t row = AlignedRowLength(Width, IEBitsPerPixel[Format], 32);
  // An alpha plane adds one 8-bit sample per pixel, its row aligned the same way.
  if (Alpha) row += AlignedRowLength(Width, 8, 32);
  // The division test stands in for row * Height exceeding the maximum, so a huge claim saturates
  // rather than wraps.
  return row > kMax / Height ? kMax : row * Height;
}

bool IEMachineCanHold(int64_t Bytes) {
  // Sizes up to the always-held bound pass without asking the system.
  if (Bytes <= kIEAlwaysHeldBytes) return true;
  const int64_t memory = AvailablePhysicalMemory();
  const int64_t disk = TempFolderFreeBytes();
  // The last test asks whether memory and disk together suffice, written as a difference so their
  // sum cannot overflow: 6 GiB needed with 4 GiB of memory and 3 GiB of disk passes, as 2 <= 3.
  return Bytes <= memory || Bytes <= disk || Bytes - memory <= disk;
}

int64_t IEUnprovenAllowance(int64_t FileBytes) {
  constexpr int64_t kFixed = int64_t{48} << 20;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // An unknown or empty file size gets the fixed 48 MiB alone.
  if (FileBytes <= 0) return kFixed;
  // Otherwise eight bytes per file byte come on top: a 1 MiB file allows 56 MiB; the test keeps 8
  // * FileBytes + kFixed from overflowing.
  return FileBytes > (kMax - kFixed) / 8 ? kMax : 8 * FileBytes + kFixed;
}

bool IEClaimPlausible(const TIOProgressRec& Progress, int64_t Width, int64_t Height,
                      TIEPixelFormat Format, bool Alpha, bool DataHolds) {
  // The data verdict is checked first, so a claim too large for its data is never also priced
  // against the machine.
  if (!DataHolds) {
    Progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForData, Width, Height));
    return false;
  }
  const int64_t bytes = IEImageBytes(Width, Height, Format, Alpha);
  if (!IEMachineCanHold(bytes)) {
    // The third number is the need rounded up to whole MB, shown in the wording's %2 slot.
    Progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForMachine, Width, Height, IEMegabytes(bytes)));
    return false;
  }
  return true;
}

bool IEClaimIsSmall(int64_t Width, int64_t Height) {
  // Compares Width * Height with the small-claim bound by dividing instead of multiplying; a zero
  // height is small and any negative size is not.
  return Width >= 0 && Height >= 0 && (Height == 0 || Width <= kIESmallClaimPixels / Height);
}

// ---- the reasons any reader may give

namespace {

using R = TIECommonReason;
// Each entry pairs a common code with its translation key and English words; WriteFailed appears
// twice, the second entry marked 1, the wording chosen when the reason has no error number.
constexpr TIEReasonWords kCommonWords[] = {
    {R::ClaimTooLargeForData, "SReasonClaimTooLargeForData",
     "The file claims a picture of %0:d x %1:d pixels, more than its data can hold: it is damaged or not a real "
     "picture."},
    {R::ClaimTooLargeForMachine, "SReasonClaimTooLargeForMachine",
     "A picture of %0:d x %1:d pixels needs %2:d MB, more than the free memory and temporary disk space."},
    {R::DataEndsEarly, "SReasonDataEndsEarly",
     "The file's data end before the first row of its picture: it is damaged."},
    {R::DataEndsBeforeLastRow, "SReasonDataEndsBeforeLastRow",
     "The file's data end before the last row of its picture: it is damaged."},
    {R::PictureTooLarge, "SReasonPictureTooLarge",
     "The file holds a picture of %0:d x %1:d pixels in only %2:d KB: it is too large to open."},
    {R::PictureTooLargeToDecode, "SReasonPictureTooLargeToDecode",
     "A picture of %0:d x %1:d pixels needs %2:d MB to decode: it is too large to open."},
    {R::DamagedData, "SReasonDamagedData", "The file's data are damaged."},
    {R::NoPictureData, "SReasonNoPictureData", "The file holds no data of its picture: it is damaged."},
    {R::NoPicture, "SReasonNoPicture", "The file holds no picture."},
    {R::OtherFormat, "SReasonOtherFormat", "The file is a %4:s file, not a %5:s file as its name says."},
    {R::NotOfFormat, "SReasonNotOfFormat",
     "The file is not a %4:s file, nor a picture of any other kind this program reads: it is damaged, encrypted "
     "or of another kind."},
    {R::NotOfAnyFormat, "SReasonNotOfAnyFormat",
     "The file is not a picture of any kind this program reads: it is damaged, encrypted or of another kind."},
    {R::EmptyFile, "SReasonEmptyFile", "The file is empty."},
    {R::NoFormatOfName, "SReasonNoFormatOfName", "The file's extension names no kind of picture this program reads."},
    {R::NoReader, "SReasonNoReader", "This program does not read %4:s files."},
    {R::NoImage, "SReasonNoImage", "There is no image to work on."},
    {R::NoFormatToSave, "SReasonNoFormatToSave",
     "The file's extension names no kind of picture this program writes."},
    {R::NoWriter, "SReasonNoWriter", "This program does not write %4:s files."},
    {R::NothingToSave, "SReasonNothingToSave", "The picture to save is empty."},
    {R::PictureTooLargeForFormat, "SReasonPictureTooLargeForFormat",
     "A %4:s file holds pictures of at most %6:d x %6:d pixels; this one is %1:d x %2:d."},
    {R::PixelFormatNotWritten, "SReasonPixelFormatNotWritten",
     "The picture's pixels are of a kind a %4:s file cannot hold."},
    {R::FileMissing, "SReasonFileMissing", "The file does not exist."},
    {R::FolderMissing, "SReasonFolderMissing", "The folder does not exist."},
    {R::IsFolder, "SReasonIsFolder", "It is a folder, not a file."},
    {R::NotAFile, "SReasonNotAFile", "It is a pipe, a device or a socket, not a file."},
    {R::NoReadPermission, "SReasonNoReadPermission", "You are not allowed to read the file."},
    {R::NoWritePermission, "SReasonNoWritePermission", "You are not allowed to write the file in its folder."},
    {R::ReadOnlyDisk, "SReasonReadOnlyDisk", "The folder is on a disk that can only be read."},
    {R::DiskFull, "SReasonDiskFull", "The disk is full."},
    {R::QuotaFull, "SReasonQuotaFull", "The disk space allowed to you is used up."},
    {R::FileTooLargeForDisk, "SReasonFileTooLargeForDisk", "The file would be larger than the system allows here."},
    {R::ReadFailed, "SReasonReadFailed", "The file could not be read (the system says: %4:s)."},
    {R::WriteFailed, "SReasonWriteFailed", "The file could not be written (the system says: %4:s)."},
    {R::WriteFailed, "SReasonWriteCut", "The file could not be written whole.", 1},
    {R::OutOfMemory, "SReasonOutOfMemory", "There is not enough free memory."},
    {R::WebFailed, "SReasonWebFailed",
     "The picture could not be downloaded: the address is wrong, there is no connection, or the transfer broke "
     "off."},
    {R::WebRefused, "SReasonWebRefused", "The server refused to send the picture."},
    {R::WebTooLarge, "SReasonWebTooLarge", "The picture to download is larger than %0:d MB."},
    {R::NotAWebAddress, "SReasonNotAWebAddress", "The address is not one of the web (http, https or ftp)."},
    {R::NoStreamHeader, "SReasonNoStreamHeader",
     "The data lack the header that begins a %4:s picture in a stream of several."},
};

// The system's words for an error number.
std::string SystemWords(int Error) {
  char buffer[256];
  // The GNU strerror_r, which may return a string of its own.
  return strerror_r(Error, buffer, sizeof buffer);
}

// The description of a file-type id, as the reasons name a format.
std::string Described(int64_t FileType) {
  // Only positive ids within 32 bits are looked up; anything else, or an unregistered id, yields
  // an empty description.
  const TIOFormatEntry* e = FileType > 0 && FileType <= INT32_MAX ? FindFormatInfo(static_cast<int32_t>(FileType))
                                                                  : nullptr;
  return e ? e->Description : std::string();
}

}  // namespace

TIEReason IECommonReason(TIECommonReason Code, int64_t First, int64_t Second, int64_t Third, int64_t Fourth) {
  return IEReason(kIECommonReasons, Code, First, Second, Third, Fourth);
}

std::span<const TIEReasonWords> IECommonReasonWords() { return kCommonWords; }

std::string IECommonReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  // The system's failures are told in its own words beside ours.
  if (Reason.Code == static_cast<int32_t>(R::ReadFailed) || Reason.Code == static_cast<int32_t>(R::WriteFailed)) {
    const int64_t error = Reason.Numbers[0];
    // Error numbers outside 1 to 4095 get no system words.
    const std::string words = error > 0 && error < 4096 ? SystemWords(static_cast<int>(error)) : std::string();
    return IEWordReason(kCommonWords, Reason, Language, {words}, error == 0 ? 1 : 0);
  }
  // Every other reason passes the descriptions of Numbers[0] and Numbers[1] as the %4 and %5
  // strings, as OtherFormat words them.
  return IEWordReason(kCommonWords, Reason, Language, {Described(Reason.Numbers[0]), Described(Reason.Numbers[1])});
}

// Rounds up to whole MiB: 1 byte gives 1, exactly 1 MiB gives 1, one byte more gives 2.
int64_t IEMegabytes(int64_t Bytes) { return (Bytes >> 20) + ((Bytes & 0xFFFFF) != 0 ? 1 : 0); }

// The same rounding up in units of 1024 bytes: 1025 bytes give 2.
int64_t IEKilobytes(int64_t Bytes) { return (Bytes >> 10) + ((Bytes & 0x3FF) != 0 ? 1 : 0); }
