// How the page comes from the station's web port: the built files
// compressed at build time and kept by the browser for good, so a reload
// asks the station for the page itself and nothing else of the build.
import { expect, test } from '@playwright/test'
import { Station } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

test('the built files come compressed and cached for good; a reload fetches none of them again', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  const built: { url: string; encoding: string; cache: string }[] = []
  page.on('response', async (r) => {
    if (new URL(r.url()).pathname.startsWith('/app/'))
      built.push({ url: r.url(), encoding: (await r.headerValue('content-encoding')) ?? '', cache: (await r.headerValue('cache-control')) ?? '' })
  })
  await page.goto(`${station.page}#/pickup`)
  await expect(page.getByTestId('bib-input')).toBeFocused()
  await expect(page.getByTestId('event-status')).toContainText('Marathon')
  await expect.poll(() => built.length).toBeGreaterThan(5)
  for (const b of built) expect(b.cache, b.url).toBe('public, max-age=31536000, immutable')
  // The large ones as the build compressed them.
  expect(built.filter((b) => b.encoding === 'br').length).toBeGreaterThan(5)

  await page.reload()
  await expect(page.getByTestId('bib-input')).toBeFocused()
  await expect(page.getByTestId('event-status')).toContainText('Marathon')
  const fetched = await page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => e as PerformanceResourceTiming)
      .filter((e) => new URL(e.name).pathname.startsWith('/app/'))
      .map((e) => ({ name: new URL(e.name).pathname, bytes: e.transferSize })),
  )
  expect(fetched.length).toBeGreaterThan(5)
  expect(fetched.filter((f) => f.bytes > 0)).toEqual([])
})
