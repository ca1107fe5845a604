// Figures of the front-end in headless chromium against a real station with
// many participants (BENCH_PARTICIPANTS, 100,000 by default): the built size
// and what the desk loads; the page opened cold (a new browser profile, so
// nothing cached) and reloaded, each until the pick-up desk is usable, on a
// quiet PC and on one whose every core is kept busy; Enter to banner
// (platform checks off); search and scroll of the participant list. Medians
// of several runs; printed, never asserted.
import { type ChildProcess, spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import zlib from 'node:zlib'
import { expect, test, type Browser, type Page } from '@playwright/test'
import { bib, participantRows } from '../tests/e2e/sample'
import { Station } from '../tests/e2e/station'
import { writeWorkbook } from '../tests/e2e/workbook'

const ROWS = Number(process.env.BENCH_PARTICIPANTS ?? 100_000)
const RUNS = Number(process.env.BENCH_RUNS ?? 9)
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const ms = (xs: number[]) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}, n=${xs.length})`
const kib = (bytes: number) => `${(bytes / 1024).toFixed(0)} KiB`

function sizes(dir: string): { raw: number; gzip: number; brotli: number } {
  let raw = 0
  let gzip = 0
  let brotli = 0
  for (const f of fs.readdirSync(dir, { recursive: true }) as string[]) {
    const file = path.join(dir, f)
    if (!fs.statSync(file).isFile() || /\.(gz|br)$/.test(file)) continue
    raw += fs.statSync(file).size
    gzip += fs.existsSync(`${file}.gz`) ? fs.statSync(`${file}.gz`).size : zlib.gzipSync(fs.readFileSync(file)).length
    brotli += fs.existsSync(`${file}.br`) ? fs.statSync(`${file}.br`).size : fs.statSync(file).size
  }
  return { raw, gzip, brotli }
}

// Every core busy with a loop of its own, as a race PC that also runs
// timing software or a video; ended by the caller.
function busyCores(): ChildProcess[] {
  return os.cpus().map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }))
}

// Notes, by the page's own clock (0 = the navigation's start), when the bib
// field first had the focus and when the header first named the event file.
const MARKS = () => {
  const marks: { focus?: number; event?: number } = {}
  ;(window as unknown as { marks: typeof marks }).marks = marks
  document.addEventListener('focusin', (e) => {
    if ((e.target as HTMLElement | null)?.id === 'bib') marks.focus ??= performance.now()
  }, true)
  new MutationObserver(() => {
    if (/Marathon/.test(document.querySelector('[data-test=event-status]')?.textContent ?? '')) marks.event ??= performance.now()
  }).observe(document, { subtree: true, childList: true, characterData: true })
}

// The desk is usable: its bib field has the focus and the header names the
// event file the station has open. Gives when it became so, from the start
// of the navigation.
async function usable(page: Page): Promise<number> {
  await expect(page.getByTestId('bib-input')).toBeFocused({ timeout: 60_000 })
  await expect(page.getByTestId('event-status')).toContainText('Marathon', { timeout: 60_000 })
  const marks = await page.evaluate(() => (window as unknown as { marks: { focus?: number; event?: number } }).marks)
  return Math.max(marks.focus ?? NaN, marks.event ?? NaN)
}

// Cold: a new browser profile each time (empty cache, no stored locale),
// from the address typed to a usable desk. Reload: the same page again with
// what the browser kept.
async function openings(browser: Browser, url: string): Promise<{ cold: number[]; reload: number[]; bytes: number }> {
  const cold: number[] = []
  const reload: number[] = []
  let bytes = 0
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext()
    await context.addInitScript(MARKS)
    const page = await context.newPage()
    const received: Promise<number>[] = []
    page.on('requestfinished', (r) => received.push(r.sizes().then((s) => s.responseBodySize + s.responseHeadersSize)))
    await page.goto(`${url}#/pickup`)
    cold.push(await usable(page))
    bytes = (await Promise.all(received.splice(0))).reduce((a, b) => a + b, 0)
    await page.reload()
    reload.push(await usable(page))
    await context.close()
  }
  return { cold, reload, bytes }
}

test('front-end figures', async ({ page, browser }) => {
  test.setTimeout(1_800_000)
  const station = await new Station().start()
  const figures: string[] = []
  const hogs: ChildProcess[] = []
  try {
    const app = sizes(path.join(station.folder, 'dist/app'))
    figures.push(`built front-end (dist/app): ${kib(app.raw)}; ${kib(app.gzip)} as gzip, ${kib(app.brotli)} as brotli (the copies the station sends)`)

    await station.createEvent()
    writeWorkbook(path.join(station.folder, 'runners.xlsx'), participantRows(ROWS))
    let t0 = performance.now()
    const imported = await station.get('/api/participant/readFromFile?fileUrl=runners.xlsx&mode=reset')
    expect(imported.Result).toBe(true)
    figures.push(`import of ${ROWS} participants through the API: ${(performance.now() - t0).toFixed(0)} ms`)

    const quiet = await openings(browser, station.page)
    figures.push(`what a cold desk loads (bodies and headers, as sent): ${kib(quiet.bytes)}`)
    // From the navigation's start to a usable desk, by the page's own clock.
    figures.push(`no added load (load average ${os.loadavg()[0].toFixed(1)}): cold open to a usable pick-up desk ${ms(quiet.cold)}; reload ${ms(quiet.reload)}`)

    hogs.push(...busyCores())
    // The loops take the cores before the first figure.
    await new Promise((r) => setTimeout(r, 2000))
    const busy = await openings(browser, station.page)
    figures.push(
      `busy PC (${hogs.length} busy loops on ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(1)}): cold ${ms(busy.cold)}; reload ${ms(busy.reload)}`,
    )
    for (const h of hogs.splice(0)) h.kill()

    await page.addInitScript(MARKS)
    await page.goto(`${station.page}#/pickup`)
    await usable(page)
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
      const answered = page.waitForResponse((r) => r.url().includes('/api/participant/page') && new URL(r.url()).searchParams.get('Search') === term)
      t0 = performance.now()
      await page.getByTestId('search').fill(term)
      await answered
      await expect(page.getByTestId('total')).toHaveText(/match/)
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
    for (const h of hogs) h.kill()
    await station.stop()
    console.log(`\nfront-end figures (headless chromium, ${process.env.BENCH_MACHINE ?? `${os.cpus().length} cores`}):\n  ${figures.join('\n  ')}`)
  }
})
