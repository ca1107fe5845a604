// Participant workbooks on a small laptop screen: the import in sight, bibs
// that differ only in letter case, workbooks the station refuses (no bib
// column, a stored bib under mode reset, a bib twice) and rows without a bib.
import path from 'node:path'
import { expect, test, type Page } from '@playwright/test'
import { Station } from './station'
import { writeWorkbook } from './workbook'

test.use({ viewport: { width: 1366, height: 768 } })

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

async function check(page: Page, file: string, mode: 'reset' | 'add' | 'update') {
  await page.getByTestId('mode').click()
  await page.getByRole('option', { name: { reset: /^Reset/, add: /^Add/, update: /^Update/ }[mode] }).click()
  await page.getByTestId('workbook').locator('input[type=file]').setInputFiles(file)
  await page.getByTestId('dry-run').click()
}

const count = async (s: Station) => ((await s.get('/api/participant/count')) as { TotalCount: number }).TotalCount

test('the import is in sight, bibs match in any letter case, and refused workbooks offer no import', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  const file = (name: string, rows: string[][]) => {
    const at = path.join(station!.folder, name)
    writeWorkbook(at, rows)
    return at
  }
  const first = file('first.xlsx', [
    ['bib', 'name', 'city'],
    ['A001', 'Li Lei', 'Beijing'],
    ['A002', 'Han Mei', 'Xi\'an'],
    ['', 'No Bib', 'Wuhan'],
  ])

  await page.goto(`${station.page}#/participants`)
  await expect(page.getByTestId('total')).toHaveText('0 participants')
  // Without scrolling, the workbook can be chosen and checked.
  for (const id of ['workbook', 'mode', 'dry-run']) {
    const box = (await page.getByTestId(id).boundingBox())!
    expect(box.y + box.height, id).toBeLessThanOrEqual(768)
  }

  // A row without a bib is counted and left out.
  await check(page, first, 'reset')
  await expect(page.getByTestId('to-add')).toHaveText('2')
  await expect(page.getByTestId('skipped')).toHaveText('1')
  await page.getByTestId('import').click()
  await expect(page.getByTestId('total')).toHaveText('2 participants')
  expect(await count(station)).toBe(2)

  // The same runners again with their bibs in lower case, in mode update:
  // the check and the import agree, and the runners are updated in place.
  const again = file('again.xlsx', [
    ['bib', 'name', 'city'],
    ['a001', 'Li Lei', 'Shanghai'],
    ['a003', 'Sam Runner', ''],
  ])
  await check(page, again, 'update')
  await expect(page.getByTestId('to-update')).toHaveText('1')
  await expect(page.getByTestId('to-add')).toHaveText('1')
  await page.getByTestId('import').click()
  await expect(page.getByTestId('total')).toHaveText('3 participants')
  const a001 = (await station.get('/api/participant/crud?Field=bib&Value=A001')).Participants as { City: string }[]
  expect(a001.map((p) => p.City)).toEqual(['Shanghai'])
  await expect(page.getByTestId('import-error')).toHaveCount(0)

  // Refused by the check already, in words, with the station's text in the
  // details line, and no import button.
  const refusals: [string, 'reset' | 'add' | 'update', string[][], RegExp][] = [
    ['stored.xlsx', 'reset', [['bib', 'name'], ['a002', 'Han Mei']], /stored already.*Update or Add/],
    ['twice.xlsx', 'update', [['bib', 'name'], ['B1', 'x'], ['b1', 'y']], /two rows/],
    ['names.xlsx', 'add', [['name', 'city'], ['Li Lei', 'Beijing']], /no bib column/],
  ]
  for (const [name, mode, rows, words] of refusals) {
    await check(page, file(name, rows), mode)
    const error = page.getByTestId('import-error')
    await expect(error, name).toContainText(words)
    await expect(error.locator('.failure-details'), name).toContainText('Station says:')
    await expect(error, name).not.toContainText('UNIQUE')
    await expect(page.getByTestId('import')).toHaveCount(0)
  }
  expect(await count(station)).toBe(3)

  // The same words in Chinese.
  await page.getByTestId('language').getByText('中文').click()
  await page.getByTestId('dry-run').click()
  await expect(page.getByTestId('import-error')).toContainText('没有号码列')
})
