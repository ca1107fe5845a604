// Figures of the front-end in headless chromium against a real station with
// 100,000 participants: built size, page open to a usable pick-up desk, Enter
// to banner (platform checks off), search and scroll of the participant list.
// Medians of several runs; printed, never asserted.
import fs from 'node:fs'
import path from 'node:path'
import zlib from 'node:zlib'
import { expect, test } from '@playwright/test'
import { bib, participantRows } from '../tests/e2e/sample'
import { Station } from '../tests/e2e/station'
import { writeWorkbook } from '../tests/e2e/workbook'

const ROWS = Number(process.env.BENCH_PARTICIPANTS ?? 100_000)
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const ms = (xs: number[]) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}, n=${xs.length})`

function sizes(dir: string): { raw: number; gzip: number } {
  let raw = 0
  let gzip = 0
  for (const f of fs.readdirSync(dir, { recursive: true }) as string[]) {
    const file = path.join(dir, f)
    if (!fs.statSync(file).isFile() || /\.(gz|br)$/.test(file)) continue
    const bytes = fs.readFileSync(file)
    raw += bytes.length
    gzip += zlib.gzipSync(bytes).length
  }
  return { raw, gzip }
}

test('front-end figures', async ({ page }) => {
  const station = await new Station().start()
  const figures: string[] = []
  try {
    const app = sizes(path.join(station.folder, 'dist/app'))
    figures.push(`built front-end (dist/app): ${(app.raw / 1024).toFixed(0)} KiB, ${(app.gzip / 1024).toFixed(0)} KiB gzipped`)

    await station.createEvent()
    writeWorkbook(path.join(station.folder, 'runners.xlsx'), participantRows(ROWS))
    let t0 = performance.now()
    const imported = await station.get('/api/participant/readFromFile?fileUrl=runners.xlsx&mode=reset')
    expect(imported.Result).toBe(true)
    figures.push(`import of ${ROWS} participants through the API: ${(performance.now() - t0).toFixed(0)} ms`)

    const open: number[] = []
    for (let i = 0; i < 7; i++) {
      await page.goto('about:blank')
      t0 = performance.now()
      await page.goto(`${station.page}#/pickup`)
      await expect(page.getByTestId('bib-input')).toBeFocused()
      await expect(page.getByTestId('event-status')).toContainText('Marathon')
      open.push(performance.now() - t0)
    }
    figures.push(`page open to usable pick-up desk: ${ms(open)}`)

    const enter: number[] = []
    for (let i = 1; i <= 15; i++) {
      await page.keyboard.type(bib(i * 101))
      t0 = performance.now()
      await page.keyboard.press('Enter')
      await expect(page.getByTestId('banner')).toContainText(`Printed: ${bib(i * 101)}`)
      enter.push(performance.now() - t0)
    }
    figures.push(`Enter on a bib to the banner (printed, platform checks off): ${ms(enter)}`)

    await page.goto(`${station.page}#/participants`)
    await expect(page.getByTestId('total')).toHaveText(`${ROWS} participants`)
    const search: number[] = []
    for (const term of ['B04', 'Müller', '19851', 'E2001000', `${bib(ROWS - 7)}`, 'zzz', 'Chen Yu']) {
      t0 = performance.now()
      await page.getByTestId('search').fill(term)
      // The label says "match" at once; the count changes when the answer is in.
      await expect(page.getByTestId('total')).toHaveText(/match/)
      await expect(page.getByTestId('total')).not.toHaveText(`${ROWS} match`)
      search.push(performance.now() - t0 - 250) // less the typing pause the page waits for
      await page.getByTestId('search').fill('')
      await expect(page.getByTestId('total')).toHaveText(`${ROWS} participants`)
    }
    figures.push(`search among ${ROWS} (to the count shown, less the 250 ms typing pause): ${ms(search)}`)

    // Scrolling the virtual table by the wheel; its figure is left out when
    // the rows do not show where expected (the row-to-wheel mapping is rough).
    try {
      const scroll: number[] = []
      const table = page.getByTestId('participant-table')
      const box = (await table.boundingBox())!
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
      let at = 0
      for (const row of [ROWS / 2, ROWS / 4, ROWS - 20, 12_345, 77_777].map(Math.floor)) {
        t0 = performance.now()
        await page.mouse.wheel(0, (row - at) * 40)
        at = row
        await expect(table).toContainText(bib(row + 2))
        scroll.push(performance.now() - t0)
      }
      figures.push(`scroll to a far row of ${ROWS} until its bib shows: ${ms(scroll)}`)
    } catch (e) {
      figures.push(`scroll: not measured (${String(e).split('\n')[0]})`)
    }
  } finally {
    await station.stop()
    console.log(`\nfront-end figures (headless chromium, ${process.env.BENCH_MACHINE ?? '2 shared cores'}):\n  ${figures.join('\n  ')}`)
  }
})
