// The ADIF reader and the mapping table, on texts built here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/adif_map.h"
#include "tools/adif_read.h"
#include "tools/dxcc.h"

namespace tools {
namespace {

// What a reader gave until it stopped. `last` tells how it stopped; a record cut off by kTruncated
// is not among `records`, one that merely lacks its <EOR> is.
struct ReadAll {
  std::vector<AdifRecord> records;
  AdifReader::Next last = AdifReader::Next::kEnd;
  std::string error;
  bool header = false;
};

ReadAll read_all(const std::string& text) {
  std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  // fmemopen may refuse a size of zero, so an empty text is read from an empty temporary file.
  if (text.empty()) f = std::tmpfile();
  AdifReader reader(f);
  ReadAll all;
  AdifRecord r;
  while ((all.last = reader.next(r)) == AdifReader::Next::kRecord) all.records.push_back(r);
  if (all.last == AdifReader::Next::kUnended) all.records.push_back(r);
  all.error = reader.error();
  all.header = reader.saw_header();
  // The reader does not close its file; this must come after the last next().
  std::fclose(f);
  return all;
}

TEST(AdifReaderTest, FieldsAsOtherProgramsWriteThem) {
  // The bracketed address in the free text parses as a tag without a length and is passed over;
  // <Eoh> then clears the version field collected before it.
  const ReadAll a = read_all(
      "Log of somebody <me@example.org>\r\n<adif_ver:5>3.1.4 <Eoh>\r\n"
      "<call:5>dl1ab<Time_On:6:T>143000 junk between <COMMENT:10>a<b>\r\n<c>d <EOR>\r\n"
      "<CALL:2:S>G4<eor>");
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_TRUE(a.header);
  EXPECT_EQ(a.last, AdifReader::Next::kEnd);
  const AdifRecord& r = a.records[0];
  EXPECT_EQ(r.number, 1);
  ASSERT_NE(r.find("CALL"), nullptr);
  EXPECT_EQ(*r.find("CALL"), "dl1ab");
  EXPECT_EQ(*r.find("TIME_ON"), "143000");
  // 4 bytes of a<b>, 2 of the line end and 4 of <c>d make the declared 10.
  EXPECT_EQ(*r.find("COMMENT"), "a<b>\r\n<c>d") << "the length counts bytes, '<' and line ends included";
  EXPECT_EQ(r.find("ADIF_VER"), nullptr) << "header fields are not the record's";
  EXPECT_EQ(*a.records[1].find("CALL"), "G4");
  EXPECT_EQ(a.records[1].number, 2);
}

TEST(AdifReaderTest, WithoutHeaderEveryFieldIsTheRecords) {
  const ReadAll a = read_all("<CALL:4>K1AB<QSO_DATE:8>20240101<EOR>\n");
  ASSERT_EQ(a.records.size(), 1u);
  EXPECT_FALSE(a.header);
  EXPECT_EQ(*a.records[0].find("QSO_DATE"), "20240101");
}

TEST(AdifReaderTest, BrokenEndsAreReportedNotReadPast) {
  // A length running past the end of the file.
  ReadAll a = read_all("<CALL:4>K1AB<EOR><CALL:4>K2AB<COMMENT:500>short");
  EXPECT_EQ(a.last, AdifReader::Next::kTruncated);
  EXPECT_EQ(a.records.size(), 1u);
  // The number is one more than the <EOR>s seen so far, so the failing record is 2 although only
  // one was returned.
  EXPECT_NE(a.error.find("record 2: field COMMENT declares 500 bytes"), std::string::npos) << a.error;
  // A last record without <EOR>.
  a = read_all("<CALL:4>K1AB<EOR><CALL:4>K2AB");
  EXPECT_EQ(a.last, AdifReader::Next::kUnended);
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.records[1].number, 2);
  // Nothing at all, a header alone, junk with stray '<' and a huge length.
  for (const std::string& text :
       {std::string(), std::string("header only\n<ADIF_VER:5>3.1.4<EOH>\n"), std::string("\x01<\xff<<>>< \x80:99>zz", 16),
        std::string("<CALL:99999999999>x")}) {
    // In the junk text the stray '<'s are consumed one at a time until the last tag, which
    // declares 99 bytes with two left. That ends as truncated, with no record returned.
    a = read_all(text);
    EXPECT_TRUE(a.records.empty()) << text;
  }
  // Eleven digits still pass as a length. The reader asks for at most kMaxKept bytes of it, and
  // finding one is enough to stop.
  EXPECT_EQ(read_all("<CALL:99999999999>x").last, AdifReader::Next::kTruncated);
}

TEST(AdifMappingTest, BandsModesAndCards) {
  EXPECT_EQ(band_from_adif("160M"), "1.8");
  EXPECT_EQ(band_from_adif("20m"), "14");
  EXPECT_EQ(band_from_adif("6m"), std::nullopt);
  EXPECT_EQ(band_from_frequency("14.0255"), "14");
  // Band edges are inclusive: 10.15 is the top of 30m, and 10.151 is already outside.
  EXPECT_EQ(band_from_frequency("10.15"), "10");
  EXPECT_EQ(band_from_frequency("10.151"), std::nullopt);
  EXPECT_EQ(band_from_frequency("50.3"), std::nullopt);
  // Parsing stops at the comma after 14; the unread rest makes the whole text invalid instead of
  // passing as 14 MHz.
  EXPECT_EQ(band_from_frequency("14,025"), std::nullopt);
  struct Mode {
    const char* adif;
    const char* log;
  } modes[] = {{"CW", "CW"}, {"usb", "SSB"}, {"AM", "SSB"}, {"FM", "SSB"}, {"RTTY", "ASK"},
               {"FT8", "ASK"}, {"MFSK", "ASK"}, {"PSK31", "ASK"}, {"JT65", "ASK"}, {"SSTV", nullptr}, {"", nullptr}};
  // PSK31 and JT65 match through the rows PSK* and JT*; a null `log` marks a mode that must find
  // no row.
  for (const Mode& m : modes) {
    const auto got = mode_from_adif(m.adif);
    if (m.log) {
      EXPECT_EQ(got, m.log) << m.adif;
    } else {
      EXPECT_EQ(got, std::nullopt) << m.adif;
    }
  }
  EXPECT_EQ(mode_to_adif("ASK"), "RTTY");
  // Every card state goes out and comes back as it was.
  for (const char* s : {"Y", "N", "P"}) EXPECT_EQ(qsl_sent_from_adif(qsl_sent_to_adif(s)), s);
  for (const char* s : {"Y", "N", "D"}) EXPECT_EQ(qsl_rcvd_from_adif(qsl_rcvd_to_adif(s)), s);
  EXPECT_EQ(qsl_sent_from_adif("R"), "Y");
  EXPECT_EQ(qsl_sent_from_adif("I"), "N");
  EXPECT_EQ(qsl_rcvd_from_adif("V"), "Y");
  EXPECT_EQ(qsl_rcvd_from_adif("R"), "N");
}

TEST(AdifMappingTest, TextsStayValidBothWays) {
  // 0x82 and 0x9A lie in the accent table; 0xB0 is offset 48, past its 40 entries, and 0x01 is a
  // control character, so both become '?'.
  EXPECT_EQ(ascii_text("CAF\x82 M\x9A" "NCHEN \xB0\x01"), "CAFe MUNCHEN ??");
  EXPECT_EQ(cp437_text("Caf\xc3\xa9 \xe2\x82\xac"), "Caf\x82 ?") << "UTF-8; the euro sign is not in the code page";
  // 0xE9 would open a three-byte UTF-8 sequence, but the text ends there, so all of it is read
  // again byte by byte.
  EXPECT_EQ(cp437_text("Caf\xe9"), "Caf\x82") << "not UTF-8: read as Latin-1";
  EXPECT_EQ(cp437_text("a\tb\r\n"), "a b  ");
  EXPECT_EQ(adif_field("COMMENT", "a<b"), "<COMMENT:3>a<b");
}

// Stands in for the reader's output. Names must be given in upper case, since find() compares them
// exactly.
AdifRecord record(std::initializer_list<std::pair<std::string, std::string>> fields) {
  AdifRecord r;
  r.number = 1;
  for (const auto& f : fields) r.fields.push_back(f);
  return r;
}

TEST(AdifMappingTest, RecordsAndWhyTheyAreSkipped) {
  // One record takes several conversions at once: the call is trimmed and raised, the seconds are
  // cut off, and FREQ gives the band because BAND is absent.
  const Imported ok = qso_from_adif(record({{"CALL", " dl1ab/p "}, {"QSO_DATE", "19991231"}, {"TIME_ON", "235959"},
                                            {"FREQ", "7.010"}, {"MODE", "CW"}, {"RST_SENT", "59"},
                                            {"QSL_SENT", "Q"}, {"QSL_RCVD", "V"}, {"COMMENT", std::string(30, 'x')}}));
  EXPECT_EQ(ok.reason, "");
  EXPECT_EQ(ok.qso.CALL, "DL1AB/P");
  EXPECT_EQ(ok.qso.QSODATE, "991231");
  EXPECT_EQ(ok.qso.QSOTIME, "2359");
  EXPECT_EQ(ok.qso.BAND, "7");
  EXPECT_EQ(ok.qso.RSTSENT, " 59");
  EXPECT_EQ(ok.qso.QSLSENT, "Y");
  EXPECT_EQ(ok.qso.QSLRCVD, "Y");
  EXPECT_EQ(ok.note, std::string(25, 'x'));

  // Valid as it stands, 2024 being a leap year, so a case that changes one field can be refused
  // only for that field.
  const std::pair<std::string, std::string> base[] = {
      {"CALL", "K1AB"}, {"QSO_DATE", "20240229"}, {"TIME_ON", "1200"}, {"BAND", "20m"}, {"MODE", "SSB"}};
  // The reason is a fragment, because the full message also quotes the value. VP2E/W1ABCD/P has 13
  // valid characters, one too many, so it passes the character check and fails on length alone.
  struct Case {
    const char* field;
    const char* value;  // nullptr: the field left out
    const char* reason;
  } cases[] = {
      {"CALL", nullptr, "no CALL"},
      {"CALL", "K1AB\\14", "is not a call sign"},
      {"CALL", "VP2E/W1ABCD/P", "longer than 12"},
      {"QSO_DATE", "20230229", "is not a date"},
      {"QSO_DATE", "2024-02-29", "is not a date"},
      {"QSO_DATE", "19491231", "outside 1950-2049"},
      {"QSO_DATE", "20500101", "outside 1950-2049"},
      {"TIME_ON", "2400", "is not a time"},
      {"TIME_ON", "12", "is not a time"},
      {"TIME_ON", nullptr, "no TIME_ON"},
      {"BAND", "6m", "not one of the nine"},
      {"BAND", nullptr, "no BAND or FREQ"},
      {"MODE", "SSTV", "has no class"},
      {"MODE", nullptr, "no MODE"},
  };
  for (const Case& c : cases) {
    AdifRecord r;
    // Copies the base record, replacing the field under test or, for a null value, leaving it out.
    for (const auto& [name, value] : base) {
      if (name != c.field) r.fields.emplace_back(name, value);
      else if (c.value) r.fields.emplace_back(name, c.value);
    }
    const Imported got = qso_from_adif(r);
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << c.field << "=" << (c.value ? c.value : "(none)")
                                                            << ": " << got.reason;
  }
}

TEST(DxccTest, EntityByPrimaryPrefixThenAlias) {
  // The rows cover an alias with overrides, a lower-case suffix, a starred prefix, a comma inside
  // a name and a line without columns, which must not spoil the others.
  const DxccTable t = parse_cty_csv(
      "DL,Fed. Rep. of Germany,230,EU,14,28,51.0,-10.0,-1.0,DA DB DC DL DR(14)[28];\r\n"
      "3D2/c,Conway Reef,489,OC,32,56,-22.0,-175.0,-12.0,=3D2C;\n"
      "*4U1V,Vienna Intl Ctr,206,EU,15,28,48.2,-16.3,-1.0,=4U1VIC;\n"
      "VP8,Falkland, Islands,141,SA,13,16,-51.6,58.9,3.0,VP8 VP8H;\n"
      "broken line\n");
  EXPECT_EQ(t.entity("DL"), 230);
  EXPECT_EQ(t.entity("DR"), 230) << "an alias, its overrides dropped";
  EXPECT_EQ(t.entity("3D2/C"), 489);
  // The starred row carries 206, yet the expected answer is 0.
  EXPECT_EQ(t.entity("4U1V"), 0) << "no award entity";
  EXPECT_EQ(t.entity("VP8"), 141) << "a comma in the name";
  // An unknown prefix also gives 0, the value for which qso_to_adif writes no DXCC field.
  EXPECT_EQ(t.entity("UNK"), 0);
}

}  // namespace
}  // namespace tools
