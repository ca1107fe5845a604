// Reads every row of the first sheet of a workbook with a Node.js library
// (the ones the fixtures were made with) and prints the wall time and
// processor time (best of the runs) and the peak memory of the process.
//
//   node xlsx_read_node.mjs sheetjs|exceljs FILE.xlsx [RUNS]
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const [library, file, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);

async function readOnce() {
  if (library === 'sheetjs') {
    const XLSX = require('xlsx');
    const workbook = XLSX.readFile(file);
    const rows = XLSX.utils.sheet_to_json(workbook.Sheets[workbook.SheetNames[0]], { header: 1 });
    return rows.length;
  }
  const ExcelJS = require('exceljs');
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.readFile(file);
  return workbook.worksheets[0].actualRowCount;
}

let best = Infinity;
let bestCpu = Infinity;
let rows = 0;
for (let run = 0; run < runs; run++) {
  const start = process.hrtime.bigint();
  const cpuStart = process.cpuUsage();
  rows = await readOnce();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = process.cpuUsage(cpuStart);
  best = Math.min(best, seconds);
  bestCpu = Math.min(bestCpu, (cpu.user + cpu.system) / 1e6);
}
const peak = process.resourceUsage().maxRSS / 1024;
console.log(`${library} (Node.js ${process.version}): ${rows} rows; best of ${runs}: ` +
  `${best.toFixed(3)} s wall, ${bestCpu.toFixed(3)} s processor; peak memory ${peak.toFixed(1)} MB`);
console.log(`${library}_seconds=${best.toFixed(3)} ${library}_cpu=${bestCpu.toFixed(3)} ${library}_peak_mb=${peak.toFixed(1)}`);
