// Keyboard use, screen readers and contrast: each screen checked with
// axe-core at 1366x768, the desk's keys with a keyboard user, and the views
// that ask the station again and again stopping when they are left.
import { createRequire } from 'node:module'
import { expect, test, type Page } from '@playwright/test'
import { Station } from './station'

test.use({ viewport: { width: 1366, height: 768 } })
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js')

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

async function populated(): Promise<Station> {
  const s = await new Station().start()
  await s.createEvent()
  await s.post('/api/participant/crud', { Bib: 'A001', Name: 'Li Lei', Gender: 'M', Contest: 'marathon', ChipCode: 'E2001A' })
  await s.post('/api/participant/crud', { Bib: 'A002', Name: 'Han Mei', Gender: 'F', Contest: 'half', ChipCode: 'E2001B' })
  expect((await s.get('/api/distribute/print?Bib=A001')).Outcome).toBe('printed')
  return s
}

interface Violation {
  id: string
  impact: string | null
  nodes: { target: string[] }[]
}

async function seriousViolations(page: Page): Promise<string[]> {
  // Colours as they end, not halfway through a transition.
  await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' })
  await page.addScriptTag({ path: axePath })
  const found = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (o: unknown) => Promise<{ violations: Violation[] }> } }).axe
    return (await axe.run({ runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } })).violations
  })
  return found
    .filter((v: Violation) => v.impact === 'serious' || v.impact === 'critical')
    .map((v: Violation) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
}

const SCREENS: [string, string][] = [
  ['event', 'files'],
  ['settings', 'ip'],
  ['participants', 'participant-table'],
  ['pickup', 'bib-input'],
  ['chip-check', 'readers'],
  ['devices', 'device-list'],
  ['stations', 'station-role'],
  ['statistics', 'stat-participants'],
  ['score', 'score-epc'],
]

for (const locale of ['en', 'zh'] as const) {
  test(`every screen passes axe-core without serious or critical violations (${locale})`, async ({ page }) => {
    station = await populated()
    await page.addInitScript((l) => localStorage.setItem('tessaform.locale', l), locale)
    const problems: string[] = []
    for (const [screen, ready] of SCREENS) {
      await page.goto(`${station.page}#/${screen}`)
      await expect(page.getByTestId(ready).first()).toBeVisible()
      if (screen === 'pickup') {
        // with a banner, the scan list and the runner's card on it
        await page.keyboard.type('A002')
        await page.keyboard.press('Enter')
        await expect(page.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')
        await expect(page.getByTestId('runner-card')).toBeVisible()
      }
      for (const v of await seriousViolations(page)) problems.push(`${screen}: ${v}`)
    }
    expect(problems).toEqual([])
  })
}

test('the desk: Tab leaves the bib field, a keyboard user keeps the menu and the language switch, the banner is announced', async ({ page }) => {
  station = await populated()
  await page.clock.install()
  await page.goto(`${station.page}#/pickup`)
  const field = page.getByTestId('bib-input')
  await expect(field).toBeFocused()

  // Tab goes on to the next control, and the desk does not take the focus back.
  await page.keyboard.press('Tab')
  await expect(field).not.toBeFocused()
  const away = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80))
  await page.clock.runFor(3000)
  expect(await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80))).toBe(away)
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)
  expect(outline).not.toBe('none')

  // The banner sits in a live region that was there before it came.
  const announcer = page.getByTestId('announcer')
  await expect(announcer).toHaveAttribute('aria-live', 'assertive')
  await field.focus()
  await page.keyboard.type('A002')
  await page.keyboard.press('Enter')
  await expect(announcer.getByTestId('banner')).toHaveAttribute('data-outcome', 'printed')

  // Back from the field to the language switch: its keys are its own, and
  // the page changes language; Enter on a menu item opens that screen.
  await field.focus()
  const language = page.getByTestId('language')
  for (let i = 0; i < 40 && !(await language.evaluate((el) => el.contains(document.activeElement))); i++) await page.keyboard.press('Shift+Tab')
  await expect(language.locator(':focus')).toHaveCount(1)
  await page.keyboard.press('ArrowLeft')
  await expect(page.getByTestId('bib-input')).toHaveAttribute('placeholder', /[\u4e00-\u9fff]/)
  await page.clock.runFor(3000)
  await expect(language.locator(':focus')).toHaveCount(1)
  expect(await page.getByTestId('bib-input').inputValue()).toBe('')

  const menuItem = page.getByTestId('nav-participants')
  await menuItem.focus()
  await page.keyboard.press('Enter')
  await expect(page).toHaveURL(/#\/participants$/)
})

test('the latest pick-ups come from the station: this station only, newest first, not kept in the browser', async ({ page }) => {
  station = await populated()
  expect((await station.get('/api/distribute/print?Bib=A002')).Outcome).toBe('printed')
  // A pick-up of another station, merged in: not this desk's.
  const records = (await station.get('/api/distribute/getAll')).Data as Record<string, unknown>[]
  const { ID: _i, CreatedAt: _c, UpdatedAt: _u, DeletedAt: _d, ...one } = records[0]
  expect((await station.post('/api/distribute/merge', [{ ...one, UUID: 'C0FFEE00-0000-4000-8000-000000000001', Bib: 'A009', Station: 'Desk 2' }])).Result).toBe(true)

  await page.goto(`${station.page}#/pickup`)
  const rows = page.getByTestId('latest').locator('tbody tr')
  await expect(rows).toHaveCount(2)
  await expect(rows.nth(0)).toContainText('A002')
  await expect(rows.nth(1)).toContainText('A001')
  await expect(page.getByTestId('latest')).not.toContainText('A009')
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('pickup')))).toEqual([])
})

test('leaving a screen that polls stops its requests', async ({ page }) => {
  station = await populated()
  await page.clock.install()
  const seen: string[] = []
  page.on('request', (r) => seen.push(new URL(r.url()).pathname))
  const polled: [string, string][] = [
    ['chip-check', '/api/chipCheck/getRecords'],
    ['devices', '/api/device/socket/getRecords'],
    ['devices', '/api/device/udp/list'],
    ['statistics', '/api/echartsData/getRecords'],
  ]
  for (const [screen, route] of polled) {
    await page.goto(`${station.page}#/${screen}`)
    await page.clock.runFor(6000)
    await expect.poll(() => seen.filter((p) => p === route).length).toBeGreaterThanOrEqual(2)
    await page.getByTestId('nav-event').click()
    await expect(page.getByTestId('files')).toBeVisible()
    const before = seen.filter((p) => p === route).length
    // The header goes on asking whether the station answers: two of its
    // turns pass with the screen gone.
    const header = seen.filter((p) => p === '/api/eventFile/current').length
    await page.clock.runFor(12_000)
    await expect.poll(() => seen.filter((p) => p === '/api/eventFile/current').length).toBeGreaterThanOrEqual(header + 2)
    expect(seen.filter((p) => p === route).length, `${screen} ${route}`).toBe(before)
  }
})
