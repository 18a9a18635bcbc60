#pragma once
// CHGDATE: the stored date YYMMDD (881225) and the word date DDMonYY (25Dec88) that the
// operator sees and types, and the checks of typed dates and times (HHMM).
//
// The checks compare two-character texts byte by byte, not numbers: a part shorter than two
// characters compares by what it has ("5" is greater than "23", an empty part less than "00").
// The day is not checked against the month's length, and the date may lie in the future.
#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/str.h"

namespace toolkit {

// 881225 -> 25Dec88. A month that is not 01..12 shows as "???" (only damaged records have one).
std::string num_to_word_date(std::string_view NUM);
// 25dec88 (any case) -> 881225. A month name not in the list gives "??".
std::string word_date_to_num(std::string_view WORDDATE);

template <std::size_t N>
void NUMTOWORDDATE(std::string_view NUM, Str<N>& WORDDATE) {
  WORDDATE = num_to_word_date(NUM);
}
template <std::size_t N>
void WORDDATETONUM(Str<N>& NUM, std::string_view WORDDATE) {
  NUM = word_date_to_num(WORDDATE);
}

// A date typed with a four-digit year (25Dec1988) as the word date keeps it (25Dec88); any other
// text unchanged.
std::string short_year_date(std::string_view typed);

// DATEERROR := the text is not an acceptable word date (day "01".."31", year "00".."99", a
// month name in any case); beeps once when so. The text is not changed.
void CHECKDATE(std::string_view STRINGDATE, bool& DATEERROR);
// DATEERROR := the text is not an acceptable HHMM time; beeps once when so.
void CHECKTIME(std::string_view STRINGTIME, bool& DATEERROR);

}  // namespace toolkit
