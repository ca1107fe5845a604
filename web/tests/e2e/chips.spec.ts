import { type ChildProcess, spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { expect, type Page, test } from '@playwright/test'
import { Station, freePort, waitFor } from './station'

// A browser far from the event's zone.
test.use({ timezoneId: 'America/New_York' })

let station: Station
let host: Station | undefined
let socat: ChildProcess

test.beforeEach(async () => {
  station = await new Station().start()
})
test.afterEach(async () => {
  socat?.kill()
  await station.stop()
  await host?.stop()
  host = undefined
})

// A desktop reader on a pseudo-terminal pair: the station opens one end as
// its serial port, the test writes the reader's answer frames into the other.
async function simulatedReader(): Promise<{ port: string; send: (bytes: number[]) => void }> {
  const reader = path.join(station.folder, 'reader')
  const desk = path.join(station.folder, 'desk')
  socat = spawn('socat', [`pty,raw,echo=0,link=${reader}`, `pty,raw,echo=0,link=${desk}`], { stdio: 'ignore' })
  await waitFor('the pseudo-terminals', () => (fs.existsSync(reader) && fs.existsSync(desk) ? true : undefined))
  const fd = fs.openSync(fs.realpathSync(desk), 'r+')
  return {
    port: fs.realpathSync(reader),
    send: (bytes) => fs.writeSync(fd, Buffer.from(bytes)),
  }
}

// The chip check screen opens the reader on `port` as type A and starts it.
async function startReading(page: Page, port: string) {
  await page.goto(`${station.page}#/chip-check`)
  const portField = page.getByTestId('reader-port').locator('input')
  await portField.fill(port)
  await portField.press('Enter')
  await page.getByTestId('reader-type').getByText('A', { exact: true }).click()
  await page.getByTestId('open-reader').click()
  await expect(page.getByTestId('readers')).toContainText(port)
  await page.getByTestId('start-read').click()
}

// A type A answer frame carrying the EPC, padded to the reader's 20 bytes.
function frameA(epc: number[]): number[] {
  const frame = [0x52, 0x46, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, epc.length, ...epc]
  while (frame.length < 24) frame.push(0)
  return frame
}

test('chip check desk shows the runner of each chip read, and flags a chip of nobody', async ({ page }) => {
  await station.createEvent()
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei', Contest: 'marathon', ChipCode: 'E2001A2B' })
  const reader = await simulatedReader()

  await startReading(page, reader.port)

  reader.send(frameA([0xe2, 0x00, 0x1a, 0x2b]))
  await expect(page.getByTestId('read-bib')).toHaveText('A001')
  await expect(page.getByTestId('read-name')).toHaveText('Li Lei')
  // The read's time with its date and milliseconds, in the event's zone
  // (+08:00) whatever zone the browser is in.
  const [record] = (await station.get('/api/chipCheck/getRecords?Num=1&Desc=1')).Records as { CreatedAt: string }[]
  const m = /^(.*T\d{2}:\d{2}:\d{2})(?:\.(\d+))?(.*)$/.exec(record.CreatedAt)!
  const instant = Date.parse(`${m[1]}.${((m[2] ?? '') + '000').slice(0, 3)}${m[3]}`)
  const shown = new Date(instant + 8 * 3600_000).toISOString().replace('T', ' ').replace('Z', '')
  await expect(page.getByTestId('read-time')).toHaveText(shown)

  reader.send(frameA([0xde, 0xad, 0xbe, 0xef]))
  await expect(page.getByTestId('read-unknown')).toContainText('DEADBEEF')
  await expect(page.getByTestId('reads')).toContainText('E2001A2B')
})

test('an extension its host no longer takes says so beside a chip read from its own list', async ({ page }) => {
  host = await new Station().start()
  await host.createEvent()
  await station.stop()
  // Nothing answers the extension's plain calls: it reaches the host paired.
  const deadPort = await freePort()
  station = await new Station({ env: () => ({ TESSAFORM_HOST_API_PORT: String(deadPort) }) }).start()
  await station.createEvent('Marathon', { IP: '127.0.0.2' })
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei', ChipCode: 'E2001A2B' })
  expect((await station.post('/api/pairing/take', { Code: (await host.get('/api/pairing')).Code })).Paired).toBe(true)
  // A new key on the host: the extension's lookups are refused.
  await host.post('/api/pairing/renew', {})
  const reader = await simulatedReader()

  await startReading(page, reader.port)

  reader.send(frameA([0xe2, 0x00, 0x1a, 0x2b]))
  await expect(page.getByTestId('read-bib')).toHaveText('A001')
  await expect(page.getByTestId('lookup-fallback')).toContainText('not paired with the host station')
})

test('statistics charts render the figures of participants, chip checks and pick-ups', async ({ page }) => {
  await station.createEvent()
  for (const p of [
    { Bib: 'A001', Name: 'Li Lei', Gender: 'M', Contest: 'marathon', Nation: 'CN', IdCode: '110101199001011234' },
    { Bib: 'A002', Name: 'Han Mei', Gender: 'F', Contest: 'half', Nation: 'CN', IdCode: '220101198505051111' },
    { Bib: 'A003', Name: 'Sam', Gender: 'M', Contest: 'half', Nation: 'UK', IdCode: '' },
    { Bib: 'A004', Name: 'Ken', Gender: 'M', Contest: 'half', Nation: 'JP', IdCode: '' },
  ])
    await station.post('/api/participant/crud', p)
  // Three runners collect, two of them without an ID number; one gets a
  // second ticket.
  for (const bib of ['A002', 'A003', 'A004']) expect((await station.get(`/api/distribute/print?Bib=${bib}`)).Result).toBe(true)
  expect((await station.get('/api/distribute/print?Bib=A003&Again=1')).Result).toBe(true)

  await page.goto(`${station.page}#/statistics`)
  await expect(page.getByTestId('stat-participants')).toContainText('4')
  await expect(page.getByTestId('stat-pickups')).toContainText('3')
  const charts = page.getByTestId('chart')
  await expect(charts).toHaveCount(10)
  for (const chart of await charts.all()) await expect(chart.locator('canvas')).toHaveCount(1)
})
