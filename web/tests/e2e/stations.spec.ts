// The Stations page against a real host station: runners handed out more
// than once, and the last merge as the station tells it.
import { randomUUID } from 'node:crypto'
import { expect, test } from '@playwright/test'
import { Station } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

test('the host lists runners handed out twice, with each station', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  await station.post('/api/participant/crud', { Bib: 'D001', Name: 'Li Lei' })
  await station.post('/api/participant/crud', { Bib: 'D002', Name: 'Han Mei' })
  for (const bib of ['D001', 'D002']) expect((await station.get(`/api/distribute/print?Bib=${bib}`)).Outcome).toBe('printed')

  // An extension that handed D001 out as well, while it could not reach the
  // host, merges its pick-up into the host.
  const records = (await station.get('/api/distribute/getAll')).Data as Record<string, unknown>[]
  const { ID: _id, CreatedAt: _c, UpdatedAt: _u, DeletedAt: _d, ...d001 } = records.find((r) => r.Bib === 'D001')!
  const merged = await station.post('/api/distribute/merge', [{ ...d001, UUID: randomUUID().toUpperCase(), Station: 'Desk 2', Again: '' }])
  expect(merged.Result).toBe(true)

  await page.goto(`${station.page}#/stations`)
  const doubles = page.getByTestId('doubles')
  await expect(doubles).toContainText('D001')
  await expect(doubles).toContainText('Li Lei')
  await expect(doubles).toContainText('Desk 2')
  await expect(page.getByTestId('double-pick-up')).toHaveCount(2)
  await expect(doubles).not.toContainText('D002')
  // A host merges nowhere: no last merge yet.
  await expect(page.getByTestId('last-merge')).toContainText('not yet')
  await expect(page.getByTestId('merge')).toBeDisabled()
})
