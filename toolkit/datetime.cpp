#include "toolkit/datetime.h"

#include <string>

#include "platform/system.h"

namespace toolkit {

namespace {
std::string two_digits(int n) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (n / 10) % 10);
  s[1] = static_cast<char>('0' + n % 10);
  return s;
}
}  // namespace

void GETDATETIME() {
  const platform::LocalTime now = platform::local_now();
  // Year modulo 100 keeps the stored date six characters long after 1999.
  DATE = two_digits(now.year % 100) + two_digits(now.month) + two_digits(now.day);
  TIME = two_digits(now.hour) + two_digits(now.minute);
}

void reset_datetime() {
  DATE.clear();
  TIME.clear();
}

}  // namespace toolkit
