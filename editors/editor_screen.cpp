/*
 * Draws and edits one record as a form, laid out by the field list of the kind in use. Entry i of
 * that list goes with rec.field[i] both when a record is shown and when it is typed. use_kind has
 * to come first, since reading, drawing and input all reach the kind through one shared pointer.
 * Each drawing routine selects its own window and puts that window's colours back before it
 * returns.
 */
#include "editors/editor_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "logdb/taccess.h"
#include "platform/console.h"
#include "toolkit/editln.h"
#include "toolkit/menus.h"
#include "toolkit/misctool.h"

namespace editors {
namespace {

constexpr int kErrorLine = 25;

const RecordKind*& kind_slot() {
  static const RecordKind* k = nullptr;
  return k;
}
const RecordKind& kind() { return *kind_slot(); }

void blanks(int n) {
  for (int i = 0; i < n; ++i) platform::write_char(' ');
}

void field_colours() { toolkit::SETCOLOR(0, 15); }

// The box is one blank wider than the text on both sides: X 20 and MAXLEN 6 blank columns 19 to
// 26, with the text in 20 to 25.
void field_box(const FormField& f) {
  field_colours();
  platform::move_cursor(f.X - 1, f.Y);
  blanks(f.MAXLEN + 2);
}

}  // namespace

void use_kind(const RecordKind& k) { kind_slot() = &k; }
bool kind_chosen() { return kind_slot() != nullptr; }
const RecordKind& current_kind() { return kind(); }

// The span covers the kind's record length, not the whole buffer, which is sized for the largest
// record.
std::span<uint8_t> RecordImage::all() { return {bytes, kind().record_length}; }

int32_t used_records() { return logdb::USEDRECS(*kind().data); }

EditRecord read_record(int32_t r) {
  RecordImage image;
  logdb::GETREC(*kind().data, r, image.all());
  EditRecord rec;
  kind().decode(image.bytes, rec);
  return rec;
}

// The frame goes first because the record window lies inside it and would be painted over.
void OUTFORM() {
  toolkit::DISPLAYWINDOW(FRAMEWINDOW);
  toolkit::DISPLAYWINDOW(EDITWINDOW);
  for (const FormField& f : kind().fields) {
    // Set again for each prompt, as the box before it left the field colours on.
    toolkit::SETWINDOWCOLOR(EDITWINDOW);
    // A prompt of 5 characters for X 20 starts at 14 and ends at 18, just before the box.
    platform::move_cursor(f.X - static_cast<int>(f.PROMPT.size()) - 1, f.Y);
    platform::write(f.PROMPT);
    field_box(f);
  }
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void CLEARFORM() {
  toolkit::SETWINDOW(EDITWINDOW);
  for (const FormField& f : kind().fields) field_box(f);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void OUTQSO(const EditRecord& rec) {
  toolkit::SETWINDOW(EDITWINDOW);
  for (std::size_t i = 0; i < kind().fields.size(); ++i) {
    const FormField& f = kind().fields[i];
    field_box(f);
    platform::move_cursor(f.X, f.Y);
    platform::write(rec.field[i]);
  }
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void UPDATERECCOUNT() {
  toolkit::SETWINDOW(MAINWINDOW);
  toolkit::SETCOLOR(15, 2);
  const int32_t n = used_records();
  char count[16];
  std::snprintf(count, sizeof count, "%5d", static_cast<int>(n));
  platform::move_cursor(57, 2);
  platform::write(" ");
  platform::write(count);
  platform::write(" record");
  // Both endings are two characters wide, so going from 2 records to 1 wipes the old "s".
  platform::write(n == 1 ? "  " : "s ");
  toolkit::SETWINDOWCOLOR(MAINWINDOW);
}

void ERROR(const toolkit::WINDOWREC& CURWINDOW, std::string_view MESSAGE, bool NOISE) {
  toolkit::SETWINDOW(MAINWINDOW);
  toolkit::SETCOLOR(15, 4);
  // Cut to 79, the width blanked afterwards, so no tail of a long message stays behind.
  const std::string text = (" Error: " + std::string(MESSAGE) + " ").substr(0, 79);
  platform::move_cursor(1, kErrorLine);
  platform::write(text);
  if (NOISE) toolkit::BEEP();
  platform::move_cursor(static_cast<int>(text.size()), kErrorLine);
  toolkit::SCANKEY();
  toolkit::SETWINDOWCOLOR(MAINWINDOW);
  platform::move_cursor(1, kErrorLine);
  blanks(79);
  toolkit::SETWINDOW(CURWINDOW);
}

void EDITHELP() {
  toolkit::show_prompt_bar(MAINWINDOW, toolkit::USERMENUHELP, toolkit::USERMENUHELP.HELPCOLOR);
  toolkit::SETWINDOW(EDITWINDOW);
}

// Typing goes straight into rec, also when ESC ends the form; a caller that wants the old values
// back must keep a copy.
void INPUTQSO(EditRecord& rec, int STARTFIELD, uint8_t& TC) {
  const int count = static_cast<int>(kind().fields.size());
  toolkit::SETWINDOW(EDITWINDOW);
  int cur = std::clamp(STARTFIELD, 0, count - 1);
  bool ended = false;
  while (!ended) {
    const FormField& f = kind().fields[static_cast<std::size_t>(cur)];
    field_colours();
    std::string& text = rec.field[static_cast<std::size_t>(cur)];
    toolkit::edit_text(text, f.MAXLEN, toolkit::EditField{f.MAXLEN, f.X, f.Y}, toolkit::PRINTABLE,
                       toolkit::TERM, TC, toolkit::SCANKEY, false);
    if (f.fold_upper) {
      text = toolkit::UPCASESTR(text);
      platform::move_cursor(f.X, f.Y);
      platform::write(text);
    }
    // The key moves cur first, and form_done then judges the new position.
    toolkit::move_by_key(cur, TC, count - 1);
    ended = toolkit::form_done(cur, TC);
  }
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

// With no kind chosen, close_files and CLEANUP return at once until use_kind is called again.
void reset_editor_screen() {
  kind_slot() = nullptr;
  LISTWINDOW = EDITWINDOW = MAINWINDOW = FRAMEWINDOW = toolkit::WINDOWREC{};
}

}  // namespace editors
