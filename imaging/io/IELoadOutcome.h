// What a load comes to, and the faults a reader reports on the way to it.
//
// A reader that meets a fault in a file's data reports it with the row
// where it met it: the rows above that row are the file's picture as its
// data hold it, that row and the rows below it may not be. Every decoder of
// a reader reports the same way (a codec library's warnings at the row it
// was writing, our own decoders where they stop), and nothing else decides:
// the first fault of the file, the one of the lowest row, is the load's
// verdict (IEDamagedOutcome). A reader does not flag the file itself.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Why a file did not load whole: a value of its format's enumeration of
// reasons, with the numbers and the name its words hold (a row, a size, a
// chunk's four letters). The format's one function words it (IEReasonText);
// callers and tests compare the values.
struct TIEReason {
  // The file-type id whose enumeration Code belongs to, or kIECommonReasons;
  // 0: none.
  int32_t Format = 0;
  int32_t Code = 0;
  // A picture's width and height and what it needs take three; two sizes
  // four.
  int64_t Numbers[4] = {0, 0, 0, 0};
  // Four letters at most, and only letters: never bytes of the file as
  // they stand.
  char Name[5] = {};

  bool Given() const { return Format != 0; }
  friend bool operator==(const TIEReason& A, const TIEReason& B);
};

// The Format of the reasons any reader may give, whatever its format (a
// claim its data cannot hold, data that end early: IEReadLimits.h).
constexpr int32_t kIECommonReasons = -1;

// Reasons of a format's enumeration E, by the format's file-type id.
template <typename E>
TIEReason IEReason(int32_t Format, E Code, int64_t First = 0, int64_t Second = 0, int64_t Third = 0,
                   int64_t Fourth = 0) {
  TIEReason r;
  r.Format = Format;
  r.Code = static_cast<int32_t>(Code);
  r.Numbers[0] = First;
  r.Numbers[1] = Second;
  r.Numbers[2] = Third;
  r.Numbers[3] = Fourth;
  return r;
}
// Name as a reason's name where it is four letters, else empty.
void IESetReasonName(TIEReason& Reason, const std::string& Name);

// A reason's words in the user's language, by its key and its English
// words; empty where the language has none (the English words are used).
using TIEReasonLanguage = std::function<std::string(const std::string& Key, const std::string& English)>;

// The reason in this program's words, by its format's wording: in the words
// Language gives, English where it gives none, or words that do not take
// the reason's arguments.
std::string IEReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

// A fault met in a file's data: its reason, and the first row it spoils.
struct TIEFault {
  TIEReason Reason;
  int64_t Row = 0;
};

// The faults of one load, as its decoders report them (from any thread):
// the first is kept, that of the lowest row, and of two at one row the one
// reported first.
class TIEFaultLog {
 public:
  void Report(const TIEFault& Fault);
  std::optional<TIEFault> First() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::optional<TIEFault> first_;
};

// What a load came to.
enum class TIELoadVerdict : uint8_t {
  Sound,        // the whole picture, as the file holds it
  Damaged,      // the first ValidRows rows, then a fault of Reason
  Refused,      // no picture: the file is of the format, but not loaded for Reason
  NotOfFormat,  // no picture: the data show no format this program reads
  GivenUp,      // no picture: given up before its end, by the user or by a load started meanwhile
};

// Two facts: which rows are the file's own (the verdict: ValidRows), and
// which rows the decoder gave (the view: DecodedRows, never fewer). A
// flagged picture shows every row decoded; nothing is shown only when
// DecodedRows is 0. Both count in the file's own order: from the bottom row
// up where RowsFromBottom says so.
struct TIELoadOutcome {
  TIELoadVerdict Verdict = TIELoadVerdict::Sound;
  int32_t ValidRows = 0;
  int32_t DecodedRows = 0;
  bool RowsFromBottom = false;
  // The reason of a damaged or refused load; not given where a reader
  // refused in words only.
  TIEReason Reason;
  std::string Text;
};

// The verdict on a picture of Height rows whose first fault is Fault: the
// rows before it (in the file's order) stand, the file is flagged, the reason
// is the fault's. The decoder gave DecodedRows rows (-1: as many as stand).
TIELoadOutcome IEDamagedOutcome(const TIEFault& Fault, int32_t Height, int32_t DecodedRows = -1,
                                bool RowsFromBottom = false);

// What a save came to.
enum class TIESaveVerdict : uint8_t {
  Saved,    // the whole picture written
  Refused,  // not written, or not whole, for Reason
  GivenUp,  // stopped from outside before its end
};
struct TIESaveOutcome {
  TIESaveVerdict Verdict = TIESaveVerdict::Saved;
  TIEReason Reason;
  // The system refused a write to the stream (a full disk, a file too
  // large): the file, not the picture, is why, and Reason is the system's.
  bool WriteRefused = false;
};
