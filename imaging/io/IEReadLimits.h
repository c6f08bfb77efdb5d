// What a file can really hold. Every reader checks the size its header claims
// before it allocates anything of that size: the file's coded data must be
// able to describe that many pixels at its coding's best ratio, and the image
// must fit the memory and temporary-file space the machine has free. A claim
// that fails loads nothing; the load is refused with a message saying why.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imaging/io/IELoadOutcome.h"
#include "imaging/model/IEPixelTypes.h"

class TStream;
struct TIOProgressRec;
struct TIEReasonWords;

// The most one byte of coded data can decode into, for codings several
// formats share. Deflate: a 258-byte match costs at least two bits (one for
// the length code, one for the distance code).
constexpr int64_t kIEDeflateMaxRatio = 1032;

// Decoded sizes up to this always count as plausible: a small damaged file
// still loads with what it has, and costs little whatever it claims.
constexpr int64_t kIESmallImageBytes = int64_t{1} << 20;

// Whether Data bytes of coded data can decode into Decoded bytes when one
// byte decodes into at most MaxRatio; true for decoded sizes up to
// kIESmallImageBytes.
bool IEDataCanHold(int64_t Decoded, int64_t Data, int64_t MaxRatio);

// Bytes from the stream's position to its end; 0 when the stream cannot say.
// The position is kept.
int64_t IEBytesLeft(TStream* Stream);

// The most Compressed bytes of zlib or deflate data inflate to.
int64_t IEMaxInflatedBytes(int64_t Compressed);

// Bytes of a decoded Width x Height image of Format, rows padded as the
// image keeps them, plus an 8-bit alpha channel when Alpha; 0 for no size.
int64_t IEImageBytes(int64_t Width, int64_t Height, TIEPixelFormat Format, bool Alpha);

// Whether the memory available now plus the temporary folder's free space
// can hold Bytes. Up to kIEAlwaysHeldBytes the system is not asked: every
// machine that runs the program has that much, and asking costs a small
// picture's load a tenth of a millisecond after an idle pause.
constexpr int64_t kIEAlwaysHeldBytes = int64_t{64} << 20;
bool IEMachineCanHold(int64_t Bytes);

// The check before allocating a Width x Height image of Format (and an alpha
// channel when Alpha). DataHolds is the reader's verdict on whether its data
// can describe that many pixels. False, with the load refused (Aborted set
// and the reason given), when it cannot or when the image does not fit the
// machine; true otherwise.
bool IEClaimPlausible(const TIOProgressRec& Progress, int64_t Width, int64_t Height,
                      TIEPixelFormat Format, bool Alpha, bool DataHolds);

// What a load may spend on a claimed size before the file's data have shown
// that they hold it: 8 bytes for every byte of the file and 48 MB besides.
// Beyond it a reader first finds out how much of the picture the data hold.
int64_t IEUnprovenAllowance(int64_t FileBytes);

// Pictures of up to this many pixels cost little to decode, whatever their
// data hold: their claim is not weighed against the file's length (a tiny
// coded file may hold a large flat area, or leave parts of its picture
// out); a damaged one shows what its data hold and is refused for that.
constexpr int64_t kIESmallClaimPixels = int64_t{4} << 20;
bool IEClaimIsSmall(int64_t Width, int64_t Height);

// ---- the reasons any reader may give, whatever its format
// Their Numbers, where they have any, are given beside each.
enum class TIECommonReason : int32_t {
  // A claim its data cannot hold: the width and height claimed.
  ClaimTooLargeForData = 1,
  // A picture that does not fit the memory and temporary-file space free:
  // the width, the height, the megabytes it needs.
  ClaimTooLargeForMachine,
  // Data that end before the first row of the picture.
  DataEndsEarly,
  // Data that end after some of its rows but before its last one (the
  // reader keeps the rows it read).
  DataEndsBeforeLastRow,
  // A picture whose data really hold it, at a ratio no picture of its
  // coding reaches when it is meant to be seen: the width, the height, the
  // kilobytes of its data.
  PictureTooLarge,
  // A picture that needs more working memory to decode than a reader
  // allows itself: the width, the height, the megabytes.
  PictureTooLargeToDecode,
  // Damaged data where no more can be said.
  DamagedData,
  // A picture that has no data at all.
  NoPictureData,
  // A file of its format whose data hold no picture at all (an animation
  // file of no frame).
  NoPicture,
  // A file whose content shows it to be of another format than the one its
  // name or type gives: the file-type ids of both, the one shown first.
  OtherFormat,
  // A file whose data do not begin as those of its format do (the file-type
  // id its name or type gives), and show no other format this program reads.
  // A reader says the first; the load, by content detection, the second
  // (OtherFormat where they show one).
  NotOfFormat,
  // The same, for data whose type gives no format.
  NotOfAnyFormat,
  // A file of no bytes at all.
  EmptyFile,
  // A file whose extension names no format this program reads.
  NoFormatOfName,
  // A format (the file-type id) this program reads no file of.
  NoReader,
  // The load or save has no image to work on.
  NoImage,
  // ---- saves
  // A file whose extension names no format this program writes.
  NoFormatToSave,
  // A format (the file-type id) this program writes no file of.
  NoWriter,
  // A picture of no pixels.
  NothingToSave,
  // A picture larger than a file of its format can hold: the file-type id,
  // the width, the height, and the largest side the format takes.
  PictureTooLargeForFormat,
  // Pixels of a kind a file of the format (the file-type id) cannot hold.
  PixelFormatNotWritten,
  // ---- what the system says of a file (IESystemReasons.h)
  FileMissing,
  FolderMissing,
  IsFolder,
  // A pipe, a device or a socket.
  NotAFile,
  NoReadPermission,
  NoWritePermission,
  // A file system mounted read-only.
  ReadOnlyDisk,
  DiskFull,
  QuotaFull,
  // A file larger than the system or the process's limit takes.
  FileTooLargeForDisk,
  // Another error of the system's as a file was read or written: its error
  // number (errno), whose words the system gives; 0 for a write the stream
  // took only part of.
  ReadFailed,
  WriteFailed,
  // An allocation the memory free could not meet.
  OutOfMemory,
  // ---- loads from the web
  // No connection, a bad address, a broken transfer.
  WebFailed,
  // An answer of the server's outside 2xx.
  WebRefused,
  // A body larger than a web load takes: the megabytes it takes.
  WebTooLarge,
  // An address of no scheme a web load takes.
  NotAWebAddress,
  // A stream read with stream headers whose data lack the header of the
  // format (the file-type id).
  NoStreamHeader,
};
TIEReason IECommonReason(TIECommonReason Code, int64_t First = 0, int64_t Second = 0, int64_t Third = 0,
                         int64_t Fourth = 0);
// Their words: the text function of kIECommonReasons, and its table.
std::string IECommonReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});
std::span<const TIEReasonWords> IECommonReasonWords();
// Bytes in whole megabytes and kilobytes, as the reasons count them: a part
// counts whole.
int64_t IEMegabytes(int64_t Bytes);
int64_t IEKilobytes(int64_t Bytes);
