// Reads an .adi file with an ADIF parser this project did not write (adif-parser-ts from npm)
// and prints what it found, one tab-separated line per record, for the tests to compare:
//   header<TAB>ADIF_VER<TAB>PROGRAMID<TAB>PROGRAMVERSION<TAB>CREATED_TIMESTAMP
//   the record's fields named on the command line, in that order ("" when absent)
// Usage: node adif_independent.js FILE FIELD...
const fs = require('fs');
const { AdifParser } = require('adif-parser-ts');

const [file, ...fields] = process.argv.slice(2);
const parsed = AdifParser.parseAdi(fs.readFileSync(file, 'latin1'));
const h = parsed.header || {};
const out = [['header', h.adif_ver, h.programid, h.programversion, h.created_timestamp].map((v) => v ?? '').join('\t')];
for (const r of parsed.records || []) out.push(fields.map((f) => r[f.toLowerCase()] ?? '').join('\t'));
process.stdout.write(out.join('\n') + '\n');
