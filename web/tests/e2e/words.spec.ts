// The desk in the operator's words, in Chinese and in English: each outcome
// said by its code, the station's own text (English, or a URL) only in the
// details line under it.
import { expect, test } from '@playwright/test'
import { Station, freePort } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

test('an extension whose host is down, and no event file: Chinese words, the raw text only in the details', async ({ page }) => {
  // The host is another address of this PC on a port nothing listens on.
  const hostPort = await freePort()
  station = await new Station({ env: () => ({ TESSAFORM_HOST_API_PORT: String(hostPort) }) }).start()
  await page.addInitScript(() => localStorage.setItem('tessaform.locale', 'zh'))
  await page.goto(`${station.page}#/pickup`)
  await expect(page.getByTestId('bib-input')).toBeFocused()
  const banner = page.getByTestId('banner')
  const words = banner.locator('> div').first()
  const details = page.getByTestId('banner-details')

  await page.keyboard.type('A001')
  await page.keyboard.press('Enter')
  await expect(banner).toHaveAttribute('data-outcome', 'noEventFile')
  await expect(words).toHaveText('未打印：没有打开赛事文件（赛事页面）。')
  await expect(details).toContainText('工作站信息：')
  await expect(details).toContainText('database not connected')

  await station.createEvent('Marathon', { IP: '127.0.0.2' })
  await station.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei' })
  await page.keyboard.type('A001')
  await page.keyboard.press('Enter')
  await expect(banner).toHaveAttribute('data-outcome', 'printedHostNotTold')
  await expect(words).toHaveText('已打印：A001 Li Lei')
  await expect(page.getByTestId('banner-note')).toHaveText('无法连接主机；本工作站会自动把这次领取传给主机。')
  await expect(details).toContainText(`http://127.0.0.2:${hostPort}/`)
  await expect(words).not.toContainText('http')
  // The runner's card came from this station's own list.
  await expect(page.getByTestId('lookup-fallback')).toContainText('主机')

  // The same banner in English at the switch of the language.
  await page.getByTestId('language').getByText('English').click()
  await expect(words).toHaveText('Printed: A001 Li Lei')
  await expect(page.getByTestId('banner-note')).toContainText('host station could not be reached')
  await expect(details).toContainText('Station says:')
})
