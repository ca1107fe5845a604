// Screenshots of every screen for the README, at the 1366x768 of a race
// laptop, taken when TESSAFORM_SCREENS names the folder to write them to
// (docs/screens); skipped otherwise:
//
//   cd web && TESSAFORM_SCREENS=$PWD/../docs/screens TESSAFORM_STATION_DIR=... npx playwright test screens
import path from 'node:path'
import { expect, test } from '@playwright/test'
import { bib, participantRows } from './sample'
import { scan } from './desk'
import { Station } from './station'
import { writeWorkbook } from './workbook'

const out = process.env.TESSAFORM_SCREENS
test.use({ viewport: { width: 1366, height: 768 } })

test('screens', async ({ page }) => {
  test.skip(!out, 'set TESSAFORM_SCREENS to a folder to take the screenshots')
  test.setTimeout(240_000)
  const station = await new Station().start()
  try {
    await station.createEvent('Riverside Marathon 2026')
    writeWorkbook(path.join(station.folder, 'runners.xlsx'), participantRows(240))
    expect((await station.get('/api/participant/readFromFile?fileUrl=runners.xlsx&mode=reset')).Result).toBe(true)
    for (let i = 1; i <= 60; i += 2) await station.get(`/api/distribute/print?Bib=${bib(i)}`)
    const shot = (name: string, fullPage = false) => page.screenshot({ path: path.join(out!, `${name}.png`), fullPage })

    await page.goto(`${station.page}#/event`)
    await expect(page.getByTestId('files')).toContainText('Riverside')
    await shot('event')
    await page.goto(`${station.page}#/settings`)
    await expect(page.getByTestId('ip')).toHaveValue('127.0.0.1')
    await shot('settings')

    // The participants with a workbook checked: a runner to update (its bib
    // in lower case), one to add, a row without a bib.
    const changes = path.join(station.folder, 'changes.xlsx')
    writeWorkbook(changes, [
      ['bib', 'name', 'city'],
      [bib(3).toLowerCase(), 'Wang Lei', 'Shanghai'],
      ['D00001', 'New Runner', 'Wuhan'],
      ['', 'No Bib', ''],
    ])
    await page.goto(`${station.page}#/participants`)
    await expect(page.getByTestId('participant-table')).toContainText(bib(1))
    await page.getByTestId('workbook').locator('input[type=file]').setInputFiles(changes)
    await page.getByTestId('dry-run').click()
    await expect(page.getByTestId('to-update')).toHaveText('1')
    await shot('participants')

    // The desk after a few scans: printed, already picked up (declined by the
    // next scan), no such runner, printed.
    await page.goto(`${station.page}#/pickup`)
    await expect(page.getByTestId('bib-input')).toBeFocused()
    await scan(page, bib(62))
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
    await scan(page, bib(1))
    await expect(page.getByTestId('again-dialog')).toBeVisible()
    await scan(page, 'X999')
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'runnerNotFound')
    await scan(page, bib(64))
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
    await expect(page.getByTestId('runner-card')).toContainText(bib(64))
    await shot('pickup')

    await page.goto(`${station.page}#/chip-check`)
    await expect(page.getByTestId('readers')).toBeVisible()
    await shot('chip-check')
    await page.goto(`${station.page}#/devices`)
    await expect(page.getByTestId('device-list')).toBeVisible()
    await shot('devices')
    await page.goto(`${station.page}#/stations`)
    await expect(page.getByTestId('station-role')).toBeVisible()
    await shot('stations')
    await page.goto(`${station.page}#/statistics`)
    await expect(page.getByTestId('stat-pickups')).toContainText('32')
    await expect(page.getByTestId('chart').first().locator('canvas')).toHaveCount(1)
    await shot('statistics', true)
    await page.goto(`${station.page}#/score`)
    await expect(page.getByTestId('score-epc')).toBeVisible()
    await shot('score')

    // In Chinese: the desk with a refusal, and the import refused for a
    // workbook without a bib column.
    await page.getByTestId('language').getByText('中文').click()
    await page.goto(`${station.page}#/pickup`)
    await expect(page.getByTestId('bib-input')).toBeFocused()
    await scan(page, bib(66))
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
    await scan(page, bib(66))
    await expect(page.getByTestId('again-dialog')).toBeVisible()
    await shot('pickup-zh')
    await page.keyboard.press('Escape')
    const names = path.join(station.folder, 'names.xlsx')
    writeWorkbook(names, [['姓名', '城市'], ['李雷', '北京']])
    await page.goto(`${station.page}#/participants`)
    await page.getByTestId('workbook').locator('input[type=file]').setInputFiles(names)
    await page.getByTestId('dry-run').click()
    await expect(page.getByTestId('import-error')).toContainText('号码')
    await shot('participants-zh')
  } finally {
    await station.stop()
  }
})
