#pragma once
// What one editor program tells the record-editor template: its files, the titles of its
// windows, its form, how a record maps onto the form and its key, its listing lines, and the
// few steps in which it differs from the template.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/taccess.h"

namespace editors {

inline constexpr int kMaxFields = 4;

// One field of the form: the value starts at column X, row Y of the record window's text area
// and holds MAXLEN characters; the label ends two columns left of X.
struct FormField {
  uint8_t X, Y, MAXLEN;
  std::string_view PROMPT;
  bool fold_upper;  // the text is folded to upper case once the field is left
};

// A record as the form sees it: the texts of its fields, and the key it is filed under.
struct EditRecord {
  std::array<std::string, kMaxFields> field;
  std::string key;
};

struct RecordKind {
  std::string_view program_name;  // for the message when the program cannot start
  std::string_view list_title, edit_title, frame_title;
  std::vector<FormField> fields;
  uint8_t find_length = 5;         // characters of the find dialogue's field
  uint8_t changes_per_flush = 1;   // FLUSHLOG writes the files out on every n-th call
  bool unique_keys = false;        // Add refuses a key the index already holds
  bool delete_without_key = false; // Delete goes on when the index lacks the record's key

  uint16_t record_length = 0;
  logdb::DATAFILE* data = nullptr;
  logdb::INDEXFILE* index = nullptr;

  // The record image and the form. `encode` files the record under rec.key.
  std::function<void(const uint8_t* image, EditRecord& rec)> decode;
  std::function<void(const EditRecord& rec, uint8_t* image)> encode;
  // The key the form's values call for.
  std::function<std::string(const EditRecord& rec)> key_of;

  // Listing lines (without the line end) and the pause after each screen line.
  std::function<std::string(const EditRecord& rec)> screen_line;
  std::function<std::string(const EditRecord& rec)> printer_line;
  int screen_pause_ms = 50;

  // OPENDATABASE: opens (or makes) `data` and `index` and whatever else the program keeps;
  // returns what the operator must be told once the screen is drawn (a repaired index, say).
  // `refusal` is set when a file the program must write is another program's now.
  std::function<std::vector<std::string>(std::string& refusal)> open_database;
  // Files of the program's own besides `data` and `index`: flushed by FLUSHLOG, closed by CLEANUP.
  std::function<void()> flush_others;
  std::function<void()> close_others;
  // Update, before anything is written: what must be on disk first (a journal of the change).
  // A line for the operator when that could not be written: the update is then not made.
  std::function<std::string(const EditRecord& old, const EditRecord& now)> before_update;
  // Update, after the record was rewritten under its new key: what else must follow the change.
  std::function<void(int32_t recnum, const EditRecord& old, const EditRecord& now)> after_update;
};

}  // namespace editors
