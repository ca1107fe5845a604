// Writes a workbook with SheetJS: the sheets of IN.xlsx read and written
// again as SheetJS writes them (shared strings, its own deflate), so the
// import benchmark reads a file made by another producer.
//
//   node sheetjs_workbook.mjs IN.xlsx OUT.xlsx
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const XLSX = require('xlsx');
const [input, output] = process.argv.slice(2);
const workbook = XLSX.readFile(input, { cellNF: true });
XLSX.writeFile(workbook, output, { bookType: 'xlsx', bookSST: true, compression: true });
