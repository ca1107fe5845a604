// The participant list with a race's worth of runners, and every file the
// front-end offers for download.
import fs from 'node:fs'
import path from 'node:path'
import { expect, test } from '@playwright/test'
import { bib, participantRows } from './sample'
import { Station } from './station'
import { writeWorkbook } from './workbook'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

test('12,000 runners: the scroll bar dragged to the end shows the last ones, without errors or jumping back', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  writeWorkbook(path.join(station.folder, 'runners.xlsx'), participantRows(12_000))
  expect((await station.get('/api/participant/readFromFile?fileUrl=runners.xlsx&mode=reset')).Result).toBe(true)
  const errors: string[] = []
  page.on('pageerror', (e) => errors.push(e.message))
  page.on('console', (m) => {
    // (the browser's own note of a missing favicon is no error of the page)
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text())
  })
  const asked: number[] = []
  page.on('request', (r) => {
    const offset = new URL(r.url()).searchParams.get('Offset')
    if (r.url().includes('/api/participant/page') && offset !== null) asked.push(Number(offset))
  })

  await page.goto(`${station.page}#/participants`)
  await expect(page.getByTestId('total')).toHaveText('12000 participants')
  const table = page.getByTestId('participant-table')
  await expect(table).toContainText(bib(1))

  // Drag the thumb of the vertical scroll bar to the bottom in a few moves.
  const thumb = table.locator('.el-virtual-scrollbar.el-vl__vertical .el-scrollbar__thumb')
  await table.hover()
  const box = (await thumb.boundingBox())!
  const track = (await table.locator('.el-virtual-scrollbar.el-vl__vertical').boundingBox())!
  await page.mouse.move(box.x + box.width / 2, box.y + 2)
  await page.mouse.down()
  for (let step = 1; step <= 8; step++) await page.mouse.move(box.x + box.width / 2, box.y + 2 + (track.height * step) / 8)
  await page.mouse.up()

  // Placeholders first, then the last runners, and the table stays there.
  await expect(table).toContainText(bib(12_000))
  await expect(table.getByTestId('row-loading')).toHaveCount(0)
  // The table's scrolling body: its element that holds the tallest content.
  const atEnd = () =>
    table.evaluate((root) => {
      const el = [...root.querySelectorAll<HTMLElement>('*')].reduce((a, b) => (b.scrollHeight > a.scrollHeight ? b : a))
      return el.scrollTop > 0 && el.scrollTop + el.clientHeight >= el.scrollHeight - 2
    })
  expect(await atEnd()).toBe(true)
  await expect(table).not.toContainText(bib(1))
  // Still at the end once every page has come (a reset would jump to the top).
  await expect(page.getByTestId('total')).toHaveText('12000 participants')
  expect(await atEnd()).toBe(true)
  expect(errors).toEqual([])
  // The pages the drag only passed were not all fetched.
  expect(new Set(asked).size).toBeLessThan(20)
})

test('every download arrives with its file name and content, fetched by the page', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent('Spring Marathon')
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei', ChipCode: 'E2001A' })
  expect((await station.get('/api/distribute/print?Bib=A001')).Outcome).toBe('printed')
  // Not one of them may reach the API as a navigation.
  const navigations: string[] = []
  page.on('request', (r) => {
    if (r.url().includes(`:${station!.apiPort}/`) && (r.isNavigationRequest() || r.resourceType() === 'document')) navigations.push(r.url())
  })

  const cases = [
    ['participants', 'template-english', 'participants_example.xlsx'],
    ['participants', 'template-chinese', '名单模板.xlsx'],
    ['participants', 'export-participants', 'participants_export.xlsx'],
    ['participants', 'export-participantsChip', 'participantsChip_export.xlsx'],
    ['participants', 'export-distributeRecords', 'distributeRecords_export.xlsx'],
    ['event', 'backup', 'Spring Marathon.zdb'],
  ] as const
  for (const [screen, button, name] of cases) {
    if (!page.url().endsWith(`#/${screen}`)) await page.goto(`${station.page}#/${screen}`)
    const download = page.waitForEvent('download')
    await page.getByTestId(button).click()
    const file = await download
    expect(file.suggestedFilename(), button).toBe(name)
    const saved = await file.path()
    const bytes = fs.readFileSync(saved!)
    expect(bytes.length, button).toBeGreaterThan(100)
    // Workbooks are zip archives, the event file an SQLite database.
    expect(bytes.subarray(0, 2).toString(), button).toBe(name.endsWith('.zdb') ? 'SQ' : 'PK')
  }
  expect(navigations).toEqual([])
})
