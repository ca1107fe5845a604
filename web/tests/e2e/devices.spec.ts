// The timing devices screen on a small laptop screen, in both languages: a
// UDP device and a TCP device added through the form, their state as the
// station lists it, and their reads with date and milliseconds in the
// event's zone whatever zone the browser is in.
import dgram from 'node:dgram'
import net from 'node:net'
import { expect, test, type Page } from '@playwright/test'
import { Station, freePort, waitFor } from './station'

test.use({ viewport: { width: 1366, height: 768 }, timezoneId: 'America/New_York' })

let station: Station | undefined
let server: net.Server | undefined
const sockets: net.Socket[] = []
test.afterEach(async () => {
  for (const s of sockets.splice(0)) s.destroy()
  server?.close()
  server = undefined
  await station?.stop()
  station = undefined
})

async function freeUdpPort(): Promise<number> {
  const socket = dgram.createSocket('udp4')
  await new Promise<void>((r) => socket.bind(0, '0.0.0.0', r))
  const { port } = socket.address()
  await new Promise<void>((r) => socket.close(() => r()))
  return port
}

async function sendUdp(port: number, text: string): Promise<void> {
  const socket = dgram.createSocket('udp4')
  await new Promise<void>((resolve, reject) => socket.send(text, port, '127.0.0.1', (e) => (e ? reject(e) : resolve())))
  socket.close()
}

// A field is usable when it is visible and wide enough for what goes in it.
async function expectUsable(page: Page, testId: string, minWidth: number) {
  const field = page.getByTestId(testId)
  await expect(field).toBeVisible()
  const box = (await field.boundingBox())!
  expect(box.width, testId).toBeGreaterThanOrEqual(minWidth)
  expect(box.x + box.width, testId).toBeLessThanOrEqual(1366)
}

for (const [locale, connected] of [
  ['en', 'connected'],
  ['zh', '已连接'],
] as const) {
  test(`UDP and TCP devices are added, shown connected and their reads timed (${locale})`, async ({ page }) => {
    station = await new Station({ env: () => ({ TZ: 'Asia/Shanghai' }) }).start()
    await station.createEvent()
    await page.addInitScript((l) => localStorage.setItem('tessaform.locale', l), locale)
    await page.goto(`${station.page}#/devices`)

    // UDP: the local port the device sends to.
    const udpPort = await freeUdpPort()
    await expectUsable(page, 'device-local-port', 90)
    await page.getByTestId('device-local-port').fill(String(udpPort))
    await page.getByTestId('add-device').click()
    const list = page.getByTestId('device-list')
    const udpRow = list.locator('tr', { hasText: String(udpPort) })
    await expect(udpRow.getByTestId('device-state')).toHaveAttribute('data-connected', 'true')
    await expect(udpRow.getByTestId('device-state')).toHaveText(connected)
    await sendUdp(udpPort, 'M7@epc@12@2024-05-01_08:30:00.250,E2801160600002,55;')
    const reads = page.getByTestId('chip-reads')
    await expect(reads).toContainText('E2801160600002')
    await expect(reads).toContainText('2024-05-01 08:30:00.250')
    await expect(udpRow.getByTestId('device-state')).toHaveAttribute('data-connected', 'true')

    // TCP: the device's address, not the UDP port the form held.
    server = net.createServer((s) => sockets.push(s))
    const tcpPort = await freePort()
    await new Promise<void>((r) => server!.listen(tcpPort, '127.0.0.1', r))
    await page.getByTestId('device-kind').getByText('TCP', { exact: true }).click()
    await expectUsable(page, 'device-address', 150)
    await expect(page.getByTestId('device-address')).toHaveValue('')
    await page.getByTestId('device-address').fill('127.0.0.1')
    await page.getByTestId('device-port').fill(String(tcpPort))
    await page.getByTestId('add-device').click()
    const tcpRow = list.locator('tr', { hasText: '127.0.0.1' })
    await expect(tcpRow.getByTestId('device-state')).toHaveAttribute('data-connected', 'true')
    await waitFor('the station to connect', () => (sockets.length ? true : undefined))
    sockets[0].write('M8@epc@3@2024-05-01_09:15:07.005,E2801160600099;')
    await expect(reads).toContainText('E2801160600099')
    await expect(reads).toContainText('2024-05-01 09:15:07.005')
    const keys = await list.locator('tbody tr td:nth-child(2)').allInnerTexts()
    expect(keys.map((k) => k.trim()).sort()).toEqual(['127.0.0.1', String(udpPort)].sort())

    // A device closed is listed as the station says.
    await udpRow.getByRole('button', { name: locale === 'en' ? 'Close' : '关闭' }).click()
    await expect(udpRow.getByTestId('device-state')).toHaveAttribute('data-connected', 'false')
  })
}
