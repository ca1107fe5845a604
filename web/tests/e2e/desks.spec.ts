import fs from 'node:fs'
import path from 'node:path'
import { expect, test, type Page } from '@playwright/test'
import { Station } from './station'
import { writeWorkbook } from './workbook'

let station: Station

test.beforeEach(async () => {
  station = await new Station().start()
})
test.afterEach(async () => {
  await station.stop()
})

async function open(page: Page, desk: string): Promise<void> {
  await page.goto(`${station.page}#/${desk}`)
}

test('creates an event file through the page and shows it open', async ({ page }) => {
  await open(page, 'event')
  await expect(page.getByTestId('event-status')).toHaveText(/No event file open/)
  await page.getByTestId('event-name').fill('City Marathon')
  await expect(page.getByTestId('event-file-name')).toHaveValue('City Marathon.zdb')
  await page.getByTestId('create').click()
  await expect(page.getByTestId('event-status')).toHaveText(/City Marathon\.zdb/)
  await expect(page.getByTestId('files')).toContainText('City Marathon.zdb')
  await expect(page.getByTestId('version')).toContainText('version=')
  // The station took the event settings the page made: a host station.
  const event = (await station.get('/api/settings/crud?Category=Event')).settings as { Value: string }[]
  expect(JSON.parse(event[0].Value)).toMatchObject({ IP: '127.0.0.1', Signed: false, TimingID: '' })

  await page.getByTestId('close-file').click()
  await expect(page.getByTestId('event-status')).toHaveText(/No event file open/)
  await page.getByTestId('open-City Marathon.zdb').click()
  await expect(page.getByTestId('event-status')).toHaveText(/City Marathon\.zdb/)

  // The same name again: refused, said so, and the event file as it was
  // (its runner, its one event settings row).
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei' })
  await page.getByTestId('event-name').fill('City Marathon')
  await page.getByTestId('create').click()
  await expect(page.getByTestId('failure')).toContainText('An event file of this name exists already')
  await expect(page.getByTestId('failure-details')).toContainText('exists already')
  await expect(page.getByText(/created and opened/)).toHaveCount(0)
  expect(((await station.get('/api/participant/count')) as { TotalCount: number }).TotalCount).toBe(1)
  expect((await station.get('/api/settings/crud?Category=Event')).settings).toHaveLength(1)
})

test('imports a workbook after a dry run, then finds runners by bib, name and chip', async ({ page }) => {
  await station.createEvent()
  const upload = await fetch(station.api('/api/fileResource/upload'), { method: 'POST' })
  test.skip(upload.status === 404, 'this station build has no upload route yet')
  const file = path.join(station.folder, 'runners.xlsx')
  writeWorkbook(file, [
    ['bib', '姓名', 'gender', 'contest', 'chip code', 'ID Code'],
    ['a001', 'Li Lei', 'M', 'marathon', 'E2001A', '110101199001011234'],
    ['A002', 'Han Mei', 'F', 'half', 'E2001B', '220101198505051111'],
    ['B003', 'Sam Runner', 'M', 'half', '0945FE0A', ''],
  ])
  await open(page, 'participants')
  await page.getByTestId('workbook').locator('input[type=file]').setInputFiles(file)
  await page.getByTestId('dry-run').click()
  await expect(page.getByTestId('to-add')).toHaveText('3')
  await expect(page.getByTestId('dry-run-result')).toContainText('姓名')
  await page.getByTestId('import').click()
  await expect(page.getByTestId('total')).toHaveText('3 participants')

  const table = page.getByTestId('participant-table')
  await expect(table).toContainText('A001') // stored upper-case
  for (const [search, bib, count] of [
    ['han', 'A002', 1],
    ['b003', 'B003', 1],
    ['fe0a', 'B003', 1],
    ['1990', 'A001', 1],
  ] as const) {
    await page.getByTestId('search').fill(search)
    await expect(page.getByTestId('total')).toHaveText(`${count} match`)
    await expect(table).toContainText(bib)
  }

  // A file that is no workbook: a clear message, and the page goes on.
  const bad = path.join(station.folder, 'notes.xlsx')
  fs.writeFileSync(bad, 'just some text')
  await page.getByTestId('workbook').locator('input[type=file]').setInputFiles(bad)
  await page.getByTestId('dry-run').click()
  await expect(page.getByTestId('import-error')).toContainText('could not be read as a workbook')
  expect(((await station.get('/api/participant/count')) as { TotalCount: number }).TotalCount).toBe(3)
})

test('pick-up desk: scanner Enter prints once, banner, second ticket asks first', async ({ page }) => {
  await station.createEvent()
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei', Contest: 'marathon', IdCode: '110101199001011234' })
  await open(page, 'pickup')
  const bib = page.getByTestId('bib-input')
  await expect(bib).toBeFocused()

  // A scanner types the bib with blanks and lower case, and sends Enter twice.
  await page.keyboard.type(' a001 ')
  await page.keyboard.press('Enter')
  await page.keyboard.press('Enter')
  const banner = page.getByTestId('banner')
  await expect(banner).toHaveAttribute('data-outcome', 'printed')
  await expect(banner).toContainText('A001 Li Lei')
  await expect(page.getByTestId('latest')).toContainText('A001')
  const records = (await station.get('/api/distribute/getAll')).Data as { Bib: string }[]
  expect(records.map((r) => r.Bib)).toEqual(['A001'])
  expect(station.printed).toHaveLength(1)
  expect(station.printed[0]).toMatch(/img[\\/]A001\.jpg$/)
  await expect(bib).toBeFocused()

  // The same runner again: a question first; Esc answers no.
  await page.keyboard.type('A001')
  await page.keyboard.press('Enter')
  await expect(page.getByTestId('again-dialog')).toBeVisible()
  await page.keyboard.press('Escape')
  await expect(banner).toHaveAttribute('data-outcome', 'declined')
  expect((await station.get('/api/distribute/getAll')).Data).toHaveLength(1)

  // And yes prints the second ticket, recorded as a deliberate one.
  await page.keyboard.type('A001')
  await page.keyboard.press('Enter')
  await page.getByTestId('again-yes').click()
  await expect(banner).toHaveAttribute('data-outcome', 'printed')
  const both = (await station.get('/api/distribute/getAll')).Data as { Again: string }[]
  expect(both.map((r) => r.Again).sort()).toEqual(['', '1'])

  // Keys typed while the field has lost the focus still reach it.
  await page.getByTestId('runner-card').click()
  await page.keyboard.type('Z999')
  await page.keyboard.press('Enter')
  await expect(banner).toHaveAttribute('data-outcome', 'runnerNotFound')
  await expect(banner).toContainText('Z999')
  expect(station.printed).toHaveLength(2)

  // A printer that fails: nothing is recorded, the banner says so with the
  // station's words in its details line, and the next try needs no question.
  await station.post('/api/participant/crud', { Bib: 'A002', Name: 'Han Mei' })
  fs.writeFileSync(path.join(station.folder, 'printer-fails'), '')
  await page.keyboard.type('A002')
  await page.keyboard.press('Enter')
  await expect(banner).toHaveAttribute('data-outcome', 'printerFailed')
  await expect(page.getByTestId('banner-details')).toBeVisible()
  expect((await station.get('/api/distribute/getAll')).Data).toHaveLength(2)
  fs.rmSync(path.join(station.folder, 'printer-fails'))
  await page.keyboard.type('A002')
  await page.keyboard.press('Enter')
  await expect(banner).toHaveAttribute('data-outcome', 'printed')
  expect((await station.get('/api/distribute/getAll')).Data).toHaveLength(3)
})

test('a station that stops answering is shown, and the page says so at the desk', async ({ page }) => {
  await station.createEvent()
  await open(page, 'pickup')
  await expect(page.getByTestId('event-status')).toHaveText(/Marathon\.zdb/)
  await expect(page.getByTestId('bib-input')).toBeFocused() // the desk has loaded
  await station.stop()
  await page.getByTestId('bib-input').fill('A001')
  await page.keyboard.press('Enter')
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'unreachable')
  await expect(page.getByTestId('unreachable')).toBeVisible()
})
