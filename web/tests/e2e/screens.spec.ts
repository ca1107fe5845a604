// Screenshots of every screen for the README, taken when TESSAFORM_SCREENS
// names the folder to write them to (docs/screens); skipped otherwise.
import path from 'node:path'
import { expect, test } from '@playwright/test'
import { bib, participantRows } from './sample'
import { Station } from './station'
import { writeWorkbook } from './workbook'

const out = process.env.TESSAFORM_SCREENS

test('screens', async ({ page }) => {
  test.skip(!out, 'set TESSAFORM_SCREENS to a folder to take the screenshots')
  test.setTimeout(240_000)
  const station = await new Station().start()
  try {
    await station.createEvent('Riverside Marathon 2026')
    writeWorkbook(path.join(station.folder, 'runners.xlsx'), participantRows(240))
    expect((await station.get('/api/participant/readFromFile?fileUrl=runners.xlsx&mode=reset')).Result).toBe(true)
    for (let i = 1; i <= 60; i += 2) await station.get(`/api/distribute/print?Bib=${bib(i)}`)
    const shot = (name: string) => page.screenshot({ path: path.join(out!, `${name}.png`) })

    await page.goto(`${station.page}#/event`)
    await expect(page.getByTestId('files')).toContainText('Riverside')
    await shot('event')
    await page.goto(`${station.page}#/settings`)
    await expect(page.getByTestId('ip')).toHaveValue('127.0.0.1')
    await shot('settings')
    await page.goto(`${station.page}#/participants`)
    await expect(page.getByTestId('participant-table')).toContainText(bib(1))
    await shot('participants')
    await page.goto(`${station.page}#/pickup`)
    await expect(page.getByTestId('bib-input')).toBeFocused()
    await page.keyboard.type(bib(62))
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
    await shot('pickup')
    await page.goto(`${station.page}#/chip-check`)
    await shot('chip-check')
    await page.goto(`${station.page}#/devices`)
    await shot('devices')
    await page.goto(`${station.page}#/stations`)
    await expect(page.getByTestId('station-role')).toBeVisible()
    await shot('stations')
    await page.goto(`${station.page}#/statistics`)
    await expect(page.getByTestId('stat-pickups')).toContainText('31')
    await page.screenshot({ path: path.join(out!, 'statistics.png'), fullPage: true })
    await page.goto(`${station.page}#/score`)
    await shot('score')
    await page.getByTestId('language').getByText('中文').click()
    await page.goto(`${station.page}#/pickup`)
    await page.keyboard.type(bib(64))
    await page.keyboard.press('Enter')
    await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
    await shot('pickup-zh')
  } finally {
    await station.stop()
  }
})
