/*
 * Turns a reason's code and numbers into a sentence by its format's table, in the language given
 * when its translation takes the reason's arguments, and in English otherwise.
 */
#include "imaging/io/IEReasonWords.h"

#include <vector>

#include "rtl/Exception.h"
#include "rtl/StrUtils.h"

namespace {

std::string Fill(const std::string& Words, const TIEReason& Reason, const std::vector<std::string>& Extra) {
  // An Extra list shorter than two leaves %4:s and %5:s as empty words.
  const std::string& fourth = Extra.size() > 0 ? Extra[0] : std::string();
  const std::string& fifth = Extra.size() > 1 ? Extra[1] : std::string();
  return Format(Words, {Reason.Numbers[0], Reason.Numbers[1], Reason.Numbers[2], std::string(Reason.Name),
                        fourth, fifth, Reason.Numbers[3]});
}

}  // namespace

std::string IEWordReason(std::span<const TIEReasonWords> Table, const TIEReason& Reason,
                         const TIEReasonLanguage& Language, std::initializer_list<std::string> Extra,
                         int32_t Variant) {
  const TIEReasonWords* row = nullptr;
  for (const TIEReasonWords& r : Table) {
    // The first row of the code is kept unless a row of the asked Variant follows. Example: rows
    // (code 5, variant 0) and (code 5, variant 1) with Variant 2 give the variant-0 row, and with
    // Variant 1 give the second row.
    if (r.Code != Reason.Code || (row && r.Variant != Variant)) continue;
    row = &r;
    if (r.Variant == Variant) break;
  }
  if (!row) return {};
  const std::vector<std::string> extra(Extra);
  const std::string english = row->English;
  if (Language) {
    // A translation that does not take the reason's arguments is passed
    // over for the English words.
    try {
      // An empty answer from Language also falls back to the English words.
      if (const std::string words = Language(row->Key, english); !words.empty())
        return Fill(words, Reason, extra);
    } catch (const EConvertError&) {
    }
  }
  return Fill(english, Reason, extra);
}
