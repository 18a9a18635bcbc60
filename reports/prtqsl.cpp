/*
 * Prints labels for the QSOs queued in the QSL print index. one_run asks for the output, sets the
 * globals PRINTON, FILEON and FORMATTED, opens the printer or file and passes them as Outputs to
 * PRINTQSLLABELS, which writes the labels and asks what to do with the queue. Printing leaves the
 * queue as it was; it is emptied by UPDATEPRINTQSLINDEX when the operator chooses K.
 * PRINTQSLLABELSNOW starts a new run as long as P is chosen.
 */
#include "reports/prtqsl.h"

#include <optional>

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/logrecs.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/report_file.h"
#include "reports/listing.h"
#include "toolkit/chgdate.h"
#include "toolkit/editln.h"
#include "toolkit/lister.h"
#include "toolkit/misctool.h"
#include "toolkit/typed_line.h"
#include "toolkit/windowu.h"

namespace reports {
namespace {

using toolkit::joined;

constexpr char kEscSo[] = "\x1b\x0e";  // double width to the end of the line
constexpr char kDc4 = '\x14';          // normal width
constexpr std::string_view kQueueMark = logdb::kCardToPrintMark;
constexpr std::size_t kFileNameLength = 255;
constexpr int kRecordRow = 20;

// A key shorter than the mark compares unequal, as substr then yields just what is there.
bool is_queued(const logdb::CODESTR& key) { return key.view().substr(0, kQueueMark.size()) == kQueueMark; }

void say(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}

int key_folded() { return toolkit::upcase(toolkit::read_key_code()); }

// Where the labels go besides the screen; the first failure gives the run up.
struct Outputs {
  platform::Printer printer;
  platform::ReportFile file;

  // Goes false at the first failure of either output and from then on both line methods write
  // nothing.
  bool ok() const { return !printer.failed() && file.failure().empty(); }
  void to_printer(const std::string& line) {
    if (PRINTON && ok()) printer.line(line);
  }
  void to_file(const std::string& line) {
    if (FILEON && ok()) file.line(line);
  }
  // Closes both; a printer command is waited for, so its exit status can be the reason.
  void finish() {
    if (PRINTON) printer.close();
    if (FILEON) file.close();
  }
  std::string failure() const {
    if (printer.failed()) return printer_failure_message(printer.failure());
    if (!file.failure().empty()) return "Label file: " + file.failure();
    return "";
  }
};

void report(const std::string& message) { logger::ERROR(logger::CARDWINDOW, message, true); }

// Sends one QSO to each chosen output, and to the screen in every case. A formatted file gets the
// same lines as the printer, control codes included; an unformatted one gets a single line per
// QSO.
void PRINTERPRINTS(Outputs& out, int32_t RECNUM) {
  const logdb::QSOREC QSO = logger::read_qso(RECNUM);
  const std::vector<std::string> label = printer_label(QSO);
  for (const std::string& line : label) out.to_printer(line);
  if (FORMATTED) {
    for (const std::string& line : label) out.to_file(line);
  } else {
    out.to_file(unformatted_label(QSO));
  }
  for (const std::string& line : screen_label(QSO)) say(line);
}

// The optional test pattern; false when the printer failed.
bool ALIGNLABELS(Outputs& out) {
  say("Place labels in Printer and Align");
  say("Want to print test pattern on labels?");
  // The two questions have opposite defaults: here anything but Y skips the pattern, while below
  // anything but N prints it again.
  if (key_folded() != 'Y') return true;
  do {
    for (const std::string& line : alignment_pattern()) out.to_printer(line);
    if (!out.ok()) return false;
    say("Want to align again?");
  } while (key_folded() != 'N');
  return true;
}

void UPDATEPRINTQSLINDEX() {
  say("QRX, I'm updating");
  logdb::CLEARKEY(logdb::QSLPRINTINDEXFILE);
  for (;;) {
    // Each pass searches from the mark again, because the entry just handled has left the queue
    // and the next one is now the first match. The key is set anew since the search overwrites it.
    // An entry that stayed would be found for ever, which is why a failed mark_label_printed must
    // not be passed over.
    logdb::CODESTR key = kQueueMark;
    int32_t r = 0;
    logdb::SEARCHKEY(logdb::QSLPRINTINDEXFILE, r, key);
    if (!logdb::OK || !is_queued(key)) break;
    logdb::QSOREC QSO = logger::read_qso(r);
    platform::move_cursor(1, kRecordRow);
    platform::write(std::to_string(r));
    platform::line_feed();
    if (!logdb::mark_label_printed(r, QSO)) {
      // The queue entry does not match its record: stop before anything else is changed. The
      // exit chain closes and flushes the log.
      toolkit::ABORT(joined({"prt 206 did not del oldtemp=", logdb::card_to_print_key(QSO).view(), "--"}));
    }
  }
  // Flushed once, after the whole queue has been worked through.
  logdb::FLUSHLOG();
}

// Walks the queue; true when the operator asks to print the labels again.
bool PRINTQSLLABELS(Outputs& out) {
  // Back to the start of the index, so that a repeated run prints from the first label again.
  logdb::CLEARKEY(logdb::QSLPRINTINDEXFILE);
  logdb::CODESTR key;
  int32_t r = 0;
  for (logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, r, key); logdb::OK && out.ok();
       logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, r, key)) {
    // Keys without the mark are skipped; they do not end the walk.
    if (is_queued(key)) PRINTERPRINTS(out, r);
  }
  // Written once after the queued labels, even when the queue was empty, and not shown on the
  // screen.
  for (const std::string& line : bureau_label()) {
    out.to_printer(line);
    out.to_file(line);
  }
  // The close can itself bring up a failure, so ok() is tested after it and the queue question is
  // not reached if the labels did not get through.
  out.finish();
  if (!out.ok()) {
    report(out.failure());
    return false;
  }
  say("End of Print QSL Labels");
  say("");
  platform::set_text_color(15);
  say("Press first letter of choice.");
  const struct {
    const char* first;
    const char* rest;
  } choices[] = {{"S", "ave file to print these labels again?"},
                 {"K", "ill file - Will not need to print"},
                 {"", "            these labels again?"},
                 {"P", "rint them again"}};
  // The letter to press is written in colour 15 and the rest of the choice in 7. The entry with an
  // empty first part continues the line above it.
  for (const auto& c : choices) {
    platform::set_text_color(15);
    platform::write(c.first);
    platform::set_text_color(7);
    say(c.rest);
  }
  platform::set_text_color(15);
  switch (key_folded()) {
    case 'P':
      return true;
    case 'K':
      UPDATEPRINTQSLINDEX();
      return false;
    // S has no case of its own: like any other key it leaves the queue untouched for a later run.
    default:
      return false;
  }
}

// One run from the device question; true when the labels are to be printed again.
bool one_run() {
  toolkit::DISPLAYWINDOW(logger::CARDWINDOW);
  say("Do you want to send labels to printer,");
  say("file, or screen only? (P/F/S)");
  const int device = key_folded();
  PRINTON = device == 'P';
  FILEON = device == 'F';
  // Reset on each run, because the question is put for a file alone and the global would otherwise
  // keep the last answer.
  FORMATTED = false;
  // A new object for each run, so an earlier failure does not silence the next one.
  Outputs out;
  if (PRINTON) {
    if (!out.printer.open()) {
      report(printer_failure_message(out.printer.failure()));
      return false;
    }
    if (!ALIGNLABELS(out)) {
      // Closed before the report, as in PRINTQSLLABELS; no queued label has been written yet.
      out.finish();
      report(out.failure());
      return false;
    }
  }
  if (FILEON) {
    say("Enter File Name (Existing file of same");
    say("name will be erased):");
    QSLFILENAME = toolkit::read_typed_line(kFileNameLength);
    platform::line_feed();
    say("Do you want output formatted? (Y/N)");
    FORMATTED = key_folded() == 'Y';
    if (QSLFILENAME.empty()) {
      report("No name given for the label file");
      return false;
    }
    if (!out.file.create(QSLFILENAME + ".QSL")) {
      report("Label file: " + out.file.failure());
      return false;
    }
  }
  return PRINTQSLLABELS(out);
}

}  // namespace

std::string label_closing(const logdb::QSOREC& QSO) {
  // Y and P count alike here. QSLRCVD N with QSLSENT P gives the Pse QSL closing, QSLRCVD Y or D
  // with QSLSENT Y gives 73 alone, and QSLSENT N gives no closing at all.
  const bool sent = QSO.QSLSENT == "Y" || QSO.QSLSENT == "P";
  if (QSO.QSLRCVD == "N" && sent) return " Pse QSL   73";
  if ((QSO.QSLRCVD == "D" || QSO.QSLRCVD == "Y") && sent) return "  73";
  return "";
}

// Six lines whatever the QSO holds, the last two empty, so that each label starts at the same
// height on the label stock. Double width ends with its line, so the call needs no reset; the
// third line returns to normal width with dc4 before the report.
std::vector<std::string> printer_label(const logdb::QSOREC& QSO) {
  const std::string date = toolkit::num_to_word_date(QSO.QSODATE.view());
  const std::string dc4(1, kDc4);
  return {joined({kEscSo, "     ", QSO.CALL.view()}),
          joined({"Confirming our QSO of ", date}),
          joined({" ", QSO.QSOTIME.view(), "Z ", kEscSo, QSO.BAND.view(), "MHz ", QSO.MODE.view(), " ", dc4,
                  QSO.RSTSENT.view()}),
          joined({"Tnx for QSO ", label_closing(QSO)}),
          "",
          ""};
}

std::string unformatted_label(const logdb::QSOREC& QSO) {
  return joined({QSO.CALL.view(), " Confirming our QSO of ", toolkit::num_to_word_date(QSO.QSODATE.view()),
                 " ", QSO.QSOTIME.view(), "Z ", QSO.BAND.view(), "MHz ", QSO.MODE.view(), " ",
                 QSO.RSTSENT.view(), " Tnx for QSO ", label_closing(QSO)});
}

// Leaves out the printer's width codes, which the screen has no use for.
std::vector<std::string> screen_label(const logdb::QSOREC& QSO) {
  return {joined({"     ", QSO.CALL.view()}),
          joined({" Confirming QSO of ", toolkit::num_to_word_date(QSO.QSODATE.view())}),
          joined({" ", QSO.QSOTIME.view(), "Z ", QSO.BAND.view(), "MHz ", QSO.MODE.view(), " ",
                  QSO.RSTSENT.view()}),
          joined({"Tnx for QSO ", label_closing(QSO)}),
          ""};
}

const std::vector<std::string>& bureau_label() {
  // Built at the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> kLines = {"American Radio Relay League", "Outgoing QSL Bureau",
                                                  "225 Main Street", "Newington, CT 06111", "", "", ""};
  return kLines;
}

const std::vector<std::string>& alignment_pattern() {
  static const std::vector<std::string> kLines = [] {
    const std::string xs(30, 'X');
    // Twelve lines cover two labels of the six-line height that printer_label uses.
    return std::vector<std::string>{xs, xs, xs, xs, xs, "", xs, xs, xs, xs, xs, ""};
  }();
  return kLines;
}

void PRINTQSLLABELSNOW() {
  while (one_run()) {
  }
}

}  // namespace reports
