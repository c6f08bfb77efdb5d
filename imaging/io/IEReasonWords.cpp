#include "imaging/io/IEReasonWords.h"

#include <vector>

#include "rtl/Exception.h"
#include "rtl/ScopeExit.h"
#include "rtl/StrUtils.h"

namespace {

// The language of the IEReasonText call running on this thread. A load on
// a worker words its refusal in English while the main window words another
// one in the user's language: each thread has its own.
thread_local const TIEReasonLanguage* tLanguage = nullptr;

std::string Fill(const std::string& Words, const TIEReason& Reason, const std::vector<std::string>& Extra) {
  const std::string& fourth = Extra.size() > 0 ? Extra[0] : std::string();
  const std::string& fifth = Extra.size() > 1 ? Extra[1] : std::string();
  return Format(Words, {Reason.Numbers[0], Reason.Numbers[1], Reason.Numbers[2], std::string(Reason.Name),
                        fourth, fifth, Reason.Numbers[3]});
}

}  // namespace

std::string IEWordReason(std::span<const TIEReasonWords> Table, const TIEReason& Reason,
                         std::initializer_list<std::string> Extra, int32_t Variant) {
  const TIEReasonWords* row = nullptr;
  for (const TIEReasonWords& r : Table) {
    if (r.Code != Reason.Code || (row && r.Variant != Variant)) continue;
    row = &r;
    if (r.Variant == Variant) break;
  }
  if (!row) return {};
  const std::vector<std::string> extra(Extra);
  const std::string english = row->English;
  if (tLanguage && *tLanguage) {
    // A translation that does not take the reason's arguments is passed
    // over for the English words.
    try {
      if (const std::string words = (*tLanguage)(row->Key, english); !words.empty())
        return Fill(words, Reason, extra);
    } catch (const EConvertError&) {
    }
  }
  return Fill(english, Reason, extra);
}

std::string IEReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  const auto speaking = ScopedValue(tLanguage, &Language);
  return IEReasonText(Reason);
}
