// The words of a format's reasons, and their words in the user's language.
//
// A format words its enumeration of reasons with one table: for each value,
// the key its translations are filed under and its English words. The words
// hold the reason's numbers and name as Format's arguments: %0:d, %1:d and
// %2:d its first three numbers, %3:s its name, %4:s and %5:s any words the
// format's text function adds (a format's description), %6:d its fourth
// number. A translation is
// the same sentence with the same arguments, in any order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "imaging/io/IELoadOutcome.h"

// A reason a sentence cannot word alike in every case (a chunk it names or
// does not, a row inside the picture or past it) has a row for each case,
// told apart by Variant: 0 the usual one.
struct TIEReasonWords {
  template <typename E>
  constexpr TIEReasonWords(E Value, const char* TranslationKey, const char* EnglishWords, int32_t Case = 0)
      : Code(static_cast<int32_t>(Value)), Variant(Case), Key(TranslationKey), English(EnglishWords) {}
  int32_t Code;
  int32_t Variant;
  const char* Key;
  const char* English;
};

// The words of Reason by its format's Table, in the words Language gives
// (English without one); empty for a code the table lacks. Extra: the words
// %4:s and %5:s stand for. Variant: the row of the code to word it by, its
// first where the code has no such row.
std::string IEWordReason(std::span<const TIEReasonWords> Table, const TIEReason& Reason,
                         const TIEReasonLanguage& Language, std::initializer_list<std::string> Extra = {},
                         int32_t Variant = 0);
