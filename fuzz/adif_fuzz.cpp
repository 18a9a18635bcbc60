// Reading ADIF (.adi) files for import-adif.
//
// The input is the file. It is read record by record with AdifReader, and every record is
// turned into a QSO of the log as the import does. Besides the sanitizers' rules: the reader
// ends, never reads past the end of the file, keeps no field longer than its bound, gives field
// names in upper case and no more records than <EOR> tags could end; and a record the import
// accepts is a QSO that the export can write and whose written record imports as the same QSO.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "tools/adif_map.h"
#include "tools/adif_read.h"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "adif fuzzer: %s\n", what.c_str());
  std::abort();
}

bool same_qso(const logdb::QSOREC& a, const logdb::QSOREC& b) {
  return a.CALL == b.CALL && a.QSODATE == b.QSODATE && a.QSOTIME == b.QSOTIME && a.BAND == b.BAND &&
         a.MODE == b.MODE && a.QSLSENT == b.QSLSENT && a.QSLRCVD == b.QSLRCVD;
}

// The QSO as export-adif writes it, read back through the reader and the import's mapping.
void export_and_read_back(const tools::Imported& in) {
  const std::string why = tools::export_problem(in.qso);
  if (!why.empty()) fault("an imported QSO cannot be exported: " + why);
  tools::ExportExtras extras;
  extras.note = in.note;
  std::string text;
  for (const auto& [name, value] : tools::qso_to_adif(in.qso, extras))
    text += tools::adif_field(name, value) + " ";
  text += "<EOR>\n";
  std::FILE* f = fmemopen(text.data(), text.size(), "rb");
  if (f == nullptr) fault("fmemopen failed");
  tools::AdifReader reader(f);
  tools::AdifRecord record;
  const auto next = reader.next(record);
  std::fclose(f);
  if (next != tools::AdifReader::Next::kRecord) fault("an exported record does not read back");
  const tools::Imported again = tools::qso_from_adif(record);
  if (!again.reason.empty()) fault("an exported record is refused on import: " + again.reason);
  if (!same_qso(in.qso, again.qso)) fault("an exported record imports as another QSO: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  fuzz::write_file("in.adi", std::vector<uint8_t>(data, data + size));
  std::FILE* f = std::fopen("in.adi", "rb");
  if (f == nullptr) fault("cannot open the input file");
  tools::AdifReader reader(f);
  tools::AdifRecord record;
  std::size_t records = 0;
  for (;;) {
    const auto next = reader.next(record);
    if (reader.bytes_read() > size) fault("the reader went past the end of the file");
    if (next == tools::AdifReader::Next::kEnd || next == tools::AdifReader::Next::kTruncated) break;
    for (const auto& [name, value] : record.fields) {
      if (value.size() > tools::AdifReader::kMaxKept) fault("a field kept past its bound");
      for (char c : name)
        if (c >= 'a' && c <= 'z') fault("a field name not in upper case: " + name);
    }
    if (next == tools::AdifReader::Next::kRecord && ++records > size / 5)
      fault("more records than <EOR> tags fit in the file");
    const tools::Imported in = tools::qso_from_adif(record);
    if (in.reason.empty()) export_and_read_back(in);
    if (next == tools::AdifReader::Next::kUnended) break;
  }
  std::fclose(f);
  return 0;
}
