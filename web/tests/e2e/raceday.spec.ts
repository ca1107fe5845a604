// Race-day turns of a real station: started again after a crash it opens its
// event file by itself, so the desk prints at once; an event file closed by
// choice stays closed; the desk's latest pick-ups follow the event file that
// is open.
import fs from 'node:fs'
import path from 'node:path'
import { expect, test, type Page } from '@playwright/test'
import { scan } from './desk'
import { Station } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

async function openDesk(page: Page, s: Station) {
  await page.goto(`${s.page}#/pickup`)
  await expect(page.getByTestId('bib-input')).toBeFocused()
}

test('a station started again after a crash opens its event file, and the desk prints at once', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent('City Marathon')
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei' })
  await station.post('/api/participant/crud', { Bib: 'A002', Name: 'Han Mei' })
  await openDesk(page, station)
  await scan(page, 'A001')
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')

  await station.restart()
  expect(station.output).toContain('Event file reopened: City Marathon.zdb')
  await openDesk(page, station)
  await expect(page.getByTestId('event-status')).toContainText('City Marathon.zdb')
  await expect(page.getByTestId('no-event')).toHaveCount(0)
  await expect(page.getByTestId('latest')).toContainText('A001')
  await scan(page, 'A002')
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  await scan(page, 'A001')
  await expect(page.getByTestId('again-dialog')).toBeVisible() // the pick-up before the crash counts

  // Closed on the Event page: the next start opens nothing.
  await page.keyboard.press('Escape')
  await page.goto(`${station.page}#/event`)
  await page.getByTestId('close-file').click()
  await expect(page.getByTestId('event-status')).toHaveText(/No event file open/)
  await station.restart()
  expect(station.output).not.toContain('Event file reopened')
  await openDesk(page, station)
  await expect(page.getByTestId('no-event')).toBeVisible()
  await scan(page, 'A002')
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'noEventFile')
})

test('with reopening switched off, a restarted station has no event file open', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent('City Marathon')
  fs.appendFileSync(path.join(station.folder, 'tessaform.conf'), 'reopen_last_event = false\n')
  await station.restart()
  await page.goto(`${station.page}#/pickup`)
  await expect(page.getByTestId('no-event')).toBeVisible()
  expect((await station.get('/api/eventFile/current')).DbPath).toBe('')
})

test("the desk's latest pick-ups are the open event file's, right after a switch", async ({ page }) => {
  station = await new Station().start()
  for (const event of ['Spring Run', 'Autumn Run']) {
    await station.createEvent(event)
    await station.post('/api/participant/crud', { Bib: event === 'Spring Run' ? 'S001' : 'F001', Name: event })
  }
  // Autumn Run is open; one pick-up in Spring Run.
  expect((await station.get('/api/eventFile/open?DbFilePath=Spring%20Run.zdb')).Result).toBe(true)
  expect((await station.get('/api/distribute/print?Bib=S001')).Outcome).toBe('printed')

  await openDesk(page, station)
  const latest = page.getByTestId('latest')
  await expect(latest).toContainText('S001')

  // Switched on the Event page: the desk shows the other event's, none yet.
  await page.getByTestId('nav-event').click()
  await page.getByTestId('open-Autumn Run.zdb').click()
  await expect(page.getByTestId('event-status')).toContainText('Autumn Run.zdb')
  // (opened by a click on the menu: the scan below still lands in the field)
  await page.getByTestId('nav-pickup').click()
  await expect(latest).not.toContainText('S001')
  await expect(latest.locator('tbody tr')).toHaveCount(0)
  await scan(page, 'F001')
  await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  await expect(latest.locator('tbody tr')).toHaveCount(1)
  await expect(latest).toContainText('F001')

  // Switched behind the desk's back (another window, another program): the
  // desk follows as soon as the page learns of it (the header asks every
  // few seconds).
  expect((await station.get('/api/eventFile/open?DbFilePath=Spring%20Run.zdb')).Result).toBe(true)
  await expect(page.getByTestId('event-status')).toContainText('Spring Run.zdb')
  await expect(latest).toContainText('S001')
  await expect(latest).not.toContainText('F001')
  await expect(page.getByTestId('runner-card')).toHaveCount(0)
})
