// Pairing through the Stations screens, as operators do it: the host shows
// its pairing code as text and as a QR code, the extension's barcode scanner
// reads the QR code and types it into the extension's Stations screen, and
// the extension then works with the host over the host's TLS port only.
// While the host lets unpaired stations in, every screen says so.
import path from 'node:path'
import { expect, type Page, test } from '@playwright/test'
import jsQR from 'jsqr'
import { freePort, Station } from './station'

let host: Station | undefined
let extension: Station | undefined
test.afterEach(async () => {
  await extension?.stop()
  await host?.stop()
  host = extension = undefined
})

// What a barcode scanner reads off the QR code on the screen.
async function scanQrCode(page: Page): Promise<string> {
  const image = await page.getByTestId('pairing-qr').evaluate(async (img: HTMLImageElement) => {
    await img.decode()
    const canvas = document.createElement('canvas')
    canvas.width = img.naturalWidth
    canvas.height = img.naturalHeight
    const g = canvas.getContext('2d')!
    g.drawImage(img, 0, 0)
    const pixels = g.getImageData(0, 0, canvas.width, canvas.height)
    return { width: canvas.width, height: canvas.height, data: Array.from(pixels.data) }
  })
  const read = jsQR(Uint8ClampedArray.from(image.data), image.width, image.height)
  expect(read, 'the QR code reads').not.toBeNull()
  return read!.data
}

async function confirm(page: Page) {
  await page.locator('.el-message-box').getByRole('button', { name: 'OK' }).click()
}

test('an extension is paired through the Stations screens and works with the host', async ({ browser }) => {
  host = await new Station().start()
  await host.createEvent()
  for (const [bib, name] of [['P001', 'Li Lei'], ['P002', 'Han Mei']])
    expect((await host.post('/api/participant/crud', { Bib: bib, Name: name, IdCode: `11010119900307${bib.slice(1)}` })).Result).toBe(true)
  // Nothing answers the extension's plain calls: what works, works paired.
  const deadPort = await freePort()
  extension = await new Station({ env: () => ({ TESSAFORM_HOST_API_PORT: String(deadPort) }) }).start()
  await extension.createEvent('Marathon', { IP: '127.0.0.2' })

  const onHost = await browser.newPage()
  await onHost.goto(`${host.page}#/stations`)
  const code = (await onHost.getByTestId('pairing-code').textContent())!.trim()
  expect(code).toMatch(/^TF1(-[A-Z2-7]{4}){8}$/)
  expect(await scanQrCode(onHost)).toBe(code)
  const keyName = (await onHost.getByTestId('pairing-fingerprint').textContent())!.replace('Key name: ', '').trim()
  if (process.env.TESSAFORM_SCREENS)
    await onHost.getByTestId('pairing-card').screenshot({ path: path.join(process.env.TESSAFORM_SCREENS, 'pairing.png') })

  const onExtension = await browser.newPage()
  await onExtension.bringToFront()
  await onExtension.goto(`${extension.page}#/stations`)
  await expect(onExtension.getByTestId('pairing-status')).toContainText('Not paired')
  // The scanner types what it read, then Enter.
  await onExtension.getByTestId('pairing-input').click()
  await onExtension.keyboard.type(await scanQrCode(onHost))
  await onExtension.keyboard.press('Enter')
  await expect(onExtension.getByTestId('pairing-status')).toContainText(`Paired with the host (key name ${keyName})`)
  await expect(onExtension.getByTestId('pairing-input')).toHaveValue('')

  await onExtension.getByTestId('pull-participants').click()
  await confirm(onExtension)
  await expect.poll(async () => (await extension!.get('/api/participant/count')).TotalCount).toBe(2)
  await onExtension.goto(`${extension.page}#/pickup`)
  await expect(onExtension.getByTestId('bib-input')).toBeFocused()
  await onExtension.keyboard.type('P001')
  await onExtension.keyboard.press('Enter')
  await expect(onExtension.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
  expect(((await host.get('/api/distribute/getAll')).Data as unknown[]).length).toBe(1)

  // A new key on the host: the extension is refused and says why.
  await onHost.getByTestId('pairing-renew').click()
  await confirm(onHost)
  await expect(onHost.getByTestId('pairing-code')).not.toHaveText(code)
  await onExtension.bringToFront()
  await onExtension.getByTestId('bib-input').focus()
  await onExtension.keyboard.type('P002')
  await onExtension.keyboard.press('Enter')
  await expect(onExtension.getByTestId('banner')).toHaveAttribute('data-outcome', 'notPaired')
  await expect(onExtension.getByTestId('banner')).toContainText('not paired with the host')
  expect(extension.printed).toHaveLength(1)
})

test('every screen warns while the host lets unpaired stations in', async ({ page }) => {
  host = await new Station().start()
  await host.createEvent()
  await page.goto(`${host.page}#/stations`)
  await expect(page.getByTestId('pairing-required')).toHaveClass(/is-checked/)
  await expect(page.getByTestId('pairing-off')).toHaveCount(0)

  await page.getByTestId('pairing-required').click()
  await confirm(page)
  await expect(page.getByTestId('pairing-off')).toBeVisible()
  expect((await host.get('/api/pairing')).Required).toBe(false)
  for (const screen of ['event', 'settings', 'participants', 'pickup', 'chip-check', 'devices', 'statistics', 'score']) {
    await page.goto(`${host.page}#/${screen}`)
    await expect(page.getByTestId('pairing-off'), screen).toContainText('Pairing is off')
  }
  // A reload learns it from the station.
  await page.reload()
  await expect(page.getByTestId('pairing-off')).toBeVisible()
  await page.getByTestId('language').getByText('中文').click()
  await expect(page.getByTestId('pairing-off')).toContainText('配对已关闭')
  await page.getByTestId('language').getByText('English').click()

  await page.goto(`${host.page}#/stations`)
  await page.getByTestId('pairing-required').click()
  await expect(page.getByTestId('pairing-off')).toHaveCount(0)
  expect((await host.get('/api/pairing')).Required).toBe(true)
})
