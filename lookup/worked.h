#pragma once
// WORKED: whether a prefix (a country) is still needed on a band and mode, on which bands it is
// confirmed, and whether a call was worked before. The answers come from the indexes of the
// open log alone (logdb's WORKPREFIXINDEXFILE and CALLINDEXFILE); no QSO record is read.
//
// The worked-prefix key of a QSO is PREFIX\BAND\MODE\C (card received) or PREFIX\BAND\MODE\X.
// The entries of one prefix P lie together from the first key at or after P\ on, for as long
// as the part of the key before its first "\" is P.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/taccess.h"
#include "toolkit/str.h"

namespace lookup {

using BandFlag = toolkit::Str<3>;

struct WorkedState {
  // Confirmed bands: the band's text when the prefix is confirmed there in that mode, else "".
  // The field names are the system's own and do not all follow the band: CW17 and SSB17 hold
  // the 18 MHz flags, CW18 and SSB18 the 1.8 MHz ones.
  BandFlag CW18, SSB18, CW35, SSB35, CW70, SSB70, CW10, SSB10, CW14, SSB14;
  BandFlag CW17, SSB17, CW21, SSB21, CW24, SSB24, CW28, SSB28;
  bool NEEDPREFIX = false;
  bool NEEDBAND = false;
  bool NEEDMODE = false;
  bool BANDMODECONFIRMED = false;
  logdb::TAKEYSTR TEMPKEY;  // the key of the last index access
  int32_t RECNUM = 0;       // and its record number
  void reset() { *this = WorkedState{}; }
};
inline WorkedState worked;

// The status texts of FINDWORKEDPREFIXMODEBAND (the unchanged prefix means "worked").
inline constexpr std::string_view kNeedMixed = "Mixed";
inline constexpr std::string_view kNeedBandAndMode = "Band & Mode";
inline constexpr std::string_view kNeedBand = "Band";
inline constexpr std::string_view kNeedMode = "Mode";
inline constexpr std::string_view kConfirmed = "Confirmed";
inline constexpr std::string_view kNone = "None";

// Sets the 18 confirmed-band flags of PREFIX.
void LOOKUPBANDSCONFIRMED(std::string_view PREFIX);

// What the confirmed-band row of the entry form shows for the flags as they stand: each flag
// that is not empty, at its column of row 3 of the edit window.
struct ConfirmedCell {
  int column;
  std::string text;
};
std::vector<ConfirmedCell> confirmed_row();

// NEEDMODE := the prefix has no QSO in this mode, on any band.
void CHECKNEEDMODE(std::string_view PREFIX, std::string_view MODE);
// NEEDBAND := false when the prefix has a QSO on this band, true when it has QSOs but none on
// this band; left as it was when the prefix has no QSO at all.
void CHECKNEEDBAND(std::string_view PREFIX, std::string_view BAND);

// Replaces PREFIX by its status on this band and mode: "Mixed", "Band & Mode", "Band", "Mode",
// "Confirmed", or the prefix unchanged (worked). SENTRCVD becomes "None" when the index holds no
// key at or after PREFIX\ and is left alone otherwise. CALL, DATE and TIME are not used.
void FINDWORKEDPREFIXMODEBAND(std::string& PREFIX, std::string_view MODE, std::string_view BAND,
                              std::string_view CALL, std::string_view DATE, std::string_view TIME,
                              std::string& SENTRCVD);

// Whether the status is one the entry form counts as needed.
bool is_needed(std::string_view status);
// The status as the entry form shows it: the unchanged prefix reads "Worked".
std::string shown_status(std::string_view status, std::string_view prefix);

// The QSO that tells the entry form the call was worked before: in this order of preference
// one on this band and mode, the first of the call at or after this band, or the call's first.
struct WorkedBefore {
  bool found = false;
  int32_t recnum = 0;
};
WorkedBefore find_worked_before(std::string_view call, std::string_view band,
                                std::string_view mode);

}  // namespace lookup
