// The pick-up desk's scan queue against a real station: scans that come
// faster than the printer prints, and a scan while the second-ticket
// question is open.
import path from 'node:path'
import { expect, test, type Page } from '@playwright/test'
import { scan } from './desk'
import { Station, testPrinter } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

// A barcode scanner: the characters quickly, then Enter.
// The desk's scan list, newest first: [bib, outcome] of each scan.
async function scanList(page: Page): Promise<string[][]> {
  return page
    .getByTestId('scan')
    .evaluateAll((rows) => rows.map((r) => [r.getAttribute('data-bib') ?? '', r.getAttribute('data-outcome') ?? '']))
}

const printedBibs = (s: Station) => s.printed.map((line) => /([^\\/]+)\.jpg$/.exec(line)?.[1] ?? line)

async function openDesk(page: Page, s: Station) {
  await page.goto(`${s.page}#/pickup`)
  await expect(page.getByTestId('bib-input')).toBeFocused()
}

test('scans every 0.4 s while each ticket takes 1.5 s: every runner printed once, in order', async ({ page }) => {
  station = await new Station({
    env: (folder) => ({
      TESSAFORM_PRINTER_PROGRAM: testPrinter(path.join(folder, 'slow-printer.sh'), 1.5),
      TESSAFORM_PRINTER_TIMEOUT_MS: '20000',
    }),
  }).start()
  await station.createEvent()
  const bibs = ['R001', 'R002', 'R003', 'R004', 'R005', 'R006']
  for (const [i, bib] of bibs.entries()) await station.post('/api/participant/crud', { Bib: bib, Name: `Runner ${i + 1}` })
  await openDesk(page, station)

  for (const bib of bibs) {
    await scan(page, bib, 15)
    await expect(page.getByTestId('bib-input')).toHaveValue('') // emptied as Enter is taken
    // The scanner's pace, not a wait for the page.
    await page.waitForTimeout(400)
  }
  // The scans came while tickets were still printing (six take nine seconds).
  expect(station.printed.length).toBeLessThan(bibs.length)

  await expect
    .poll(() => scanList(page), { timeout: 60_000 })
    .toEqual([...bibs].reverse().map((b) => [b, 'printed']))
  expect(printedBibs(station)).toEqual(bibs)
  const records = (await station.get('/api/distribute/getAll')).Data as { Bib: string; Again: string }[]
  expect(records.map((r) => r.Bib).sort()).toEqual(bibs)
  expect(records.every((r) => r.Again !== '1')).toBe(true)
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  await expect(page.getByTestId('banner')).toContainText('R006')
})

test('a scan while the second-ticket question is open answers no and is printed next', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  await station.post('/api/participant/crud', { Bib: 'Q001', Name: 'Li Lei' })
  await station.post('/api/participant/crud', { Bib: 'Q002', Name: 'Han Mei' })
  await openDesk(page, station)
  await expect(page.getByTestId('desk-status')).toContainText('host')

  await scan(page, 'Q001', 15)
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  await expect(page.getByTestId('banner')).toContainText('Li Lei')

  // Q001 again, with the scanner's second Enter: the question comes, and the
  // second Enter does not answer it.
  await scan(page, 'Q001', 15)
  await page.keyboard.press('Enter')
  const question = page.getByTestId('again-dialog')
  await expect(question).toBeVisible()
  await expect(question).toContainText('Q001')

  // The next runner's scan: the question goes, counted as no, and Q002 prints.
  await scan(page, 'Q002', 15)
  await page.keyboard.press('Enter')
  await expect(question).toBeHidden()
  await expect.poll(() => scanList(page)).toEqual([
    ['Q002', 'printed'],
    ['Q001', 'declined'],
    ['Q001', 'printed'],
  ])
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  expect(printedBibs(station)).toEqual(['Q001', 'Q002'])
  const records = (await station.get('/api/distribute/getAll')).Data as { Bib: string; Again: string }[]
  expect(records.map((r) => r.Bib).sort()).toEqual(['Q001', 'Q002'])
  expect(records.every((r) => r.Again !== '1')).toBe(true)
})
