/*
 * Compares and words reasons, keeps the first fault of a load under a lock, and turns that fault
 * into a damaged load's outcome.
 */
#include "imaging/io/IELoadOutcome.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"

bool operator==(const TIEReason& A, const TIEReason& B) {
  return A.Format == B.Format && A.Code == B.Code && A.Numbers[0] == B.Numbers[0] &&
         A.Numbers[1] == B.Numbers[1] && A.Numbers[2] == B.Numbers[2] && A.Numbers[3] == B.Numbers[3] &&
         std::strcmp(A.Name, B.Name) == 0;
}

void IESetReasonName(TIEReason& Reason, const std::string& Name) {
  // Cleared first, so a rejected name leaves the reason nameless; four letters and the terminating
  // zero fill the five bytes.
  std::memset(Reason.Name, 0, sizeof Reason.Name);
  if (Name.size() > 4 ||
      !std::all_of(Name.begin(), Name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
    return;
  std::memcpy(Reason.Name, Name.data(), Name.size());
}

std::string IEReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  if (!Reason.Given()) return {};
  if (Reason.Format == kIECommonReasons) return IECommonReasonText(Reason, Language);
  // Any other format is worded by its registered handler; no handler, or a handler without
  // wording, gives empty text.
  const TIEFormatHandler* h = FindFormatHandler(Reason.Format);
  return h && h->ReasonText ? h->ReasonText(Reason, Language) : std::string();
}

void TIEFaultLog::Report(const TIEFault& Fault) {
  std::lock_guard<std::mutex> hold(lock_);
  // The strict comparison keeps the earlier of two faults reported at one row; the lock lets
  // decoders on any thread report.
  if (!first_ || Fault.Row < first_->Row) first_ = Fault;
}

std::optional<TIEFault> TIEFaultLog::First() const {
  std::lock_guard<std::mutex> hold(lock_);
  return first_;
}

void TIEFaultLog::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  first_.reset();
}

TIELoadOutcome IEDamagedOutcome(const TIEFault& Fault, int32_t Height, int32_t DecodedRows, bool RowsFromBottom) {
  TIELoadOutcome o;
  const int32_t height = std::max(Height, 0);
  // A fault at row 120 of a 100-row picture gives 100 valid rows, a negative row gives 0; with
  // DecodedRows -1 the max makes DecodedRows equal ValidRows.
  o.ValidRows = static_cast<int32_t>(std::clamp<int64_t>(Fault.Row, 0, height));
  o.DecodedRows = std::clamp(std::max(DecodedRows, o.ValidRows), 0, height);
  o.RowsFromBottom = RowsFromBottom;
  // A picture with no rows has nothing to flag, so the outcome is a refusal.
  o.Verdict = Height > 0 ? TIELoadVerdict::Damaged : TIELoadVerdict::Refused;
  o.Reason = Fault.Reason;
  o.Text = IEReasonText(Fault.Reason);
  return o;
}
