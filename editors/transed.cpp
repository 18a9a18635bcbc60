/*
 * Supplies the record editor with what is particular to the prefix translation table: two form
 * fields, the conversion between record image and form, the key and the listing lines. The kind is
 * built on first use and handed to run_editor, which reaches the table through its callbacks and
 * file pointers.
 */
#include "editors/transed.h"

#include <string>
#include <vector>

#include "editors/record_editor.h"
#include "editors/record_listing.h"
#include "logdb/globvar.h"
#include "logdb/taccess.h"

namespace editors {
namespace {

void decode(const uint8_t* image, EditRecord& rec) {
  logdb::PREFIXTRANSREC t;
  t.unpack(image);
  rec.field = {t.INPREFIX.str(), t.OUTPREFIX.str(), "", ""};
  rec.key = t.PREFIXTRANSCODE.str();
}

// Stores rec.key as given and does not derive it from field[0], so after a change of the received
// prefix the caller must set it from key_of first.
void encode(const EditRecord& rec, uint8_t* image) {
  logdb::PREFIXTRANSREC t;
  t.INPREFIX = rec.field[0];
  t.OUTPREFIX = rec.field[1];
  t.PREFIXTRANSCODE = rec.key;
  t.pack(image);
}


RecordKind make_kind() {
  RecordKind k;
  k.program_name = "transed";
  k.list_title = "Prefix Translation Listing ";
  k.edit_title = "Prefix Translation Record";
  k.frame_title = "Prefix Translation Database Example";
  k.fields = {{20, 1, 13, "Received Prefix: ", true}, {20, 2, 5, "Standard Prefix: ", true}};
  k.find_length = 13;
  k.changes_per_flush = 1;
  k.unique_keys = false;         // several entries may share their first five characters
  k.delete_without_key = true;
  k.record_length = logdb::PREFIXTRANSREC::kSize;
  k.data = &logdb::TRANSDATF;
  k.index = &logdb::PREFIXTRANSINDEXFILE;
  k.decode = decode;
  k.encode = encode;
  // Only the received prefix makes the key: UA9ABC gives UA9AB, whatever the standard prefix is.
  k.key_of = [](const EditRecord& rec) { return logdb::translation_key(rec.field[0]).str(); };
  k.screen_line = [](const EditRecord& rec) {
    std::string line;
    pad_column(line, rec.field[0], 8);
    pad_column(line, rec.field[1], 25);
    return line;
  };
  k.printer_line = [](const EditRecord& rec) {
    std::string line(5, ' ');
    pad_column(line, rec.field[0], 5);
    pad_column(line, rec.field[1], 20);
    return line;
  };
  k.screen_pause_ms = 25;
  k.open_database = [](std::string&) {
    // The last argument allows duplicate keys, in step with unique_keys being false.
    return open_or_make(logdb::kTransDataName, logdb::kTransIndexName, logdb::kPrefixKeyLength, true);
  };
  return k;
}

}  // namespace

const RecordKind& translation_kind() {
  static const RecordKind k = make_kind();
  return k;
}

int transed_main() { return run_editor(translation_kind()); }

}  // namespace editors
