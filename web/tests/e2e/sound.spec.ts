// The desk's tones in chromium's own Web Audio: one high tone when a ticket
// came out, two low ones when none did, none for a second ticket declined,
// and silence at volume 0, which the desk keeps over a reload.
import { expect, test, type Page } from '@playwright/test'
import { scan } from './desk'
import { Station } from './station'

let station: Station | undefined
test.afterEach(async () => {
  await station?.stop()
  station = undefined
})

// Notes every oscillator the page starts (its frequency) and the loudest
// level its gain ramps to, beside the real sound.
function listen(page: Page) {
  return page.addInitScript(() => {
    const heard: { frequency: number; level: number }[] = []
    ;(window as unknown as { heard: typeof heard }).heard = heard
    const levels = new WeakMap<AudioParam, number>()
    const ramp = AudioParam.prototype.linearRampToValueAtTime
    AudioParam.prototype.linearRampToValueAtTime = function (value: number, end: number) {
      levels.set(this, Math.max(levels.get(this) ?? 0, value))
      return ramp.call(this, value, end)
    }
    const connect = AudioNode.prototype.connect as (this: AudioNode, to: AudioNode) => AudioNode
    const gainOf = new WeakMap<AudioNode, GainNode>()
    AudioNode.prototype.connect = function (this: AudioNode, to: AudioNode) {
      if (this instanceof OscillatorNode && to instanceof GainNode) gainOf.set(this, to)
      return connect.call(this, to)
    } as typeof AudioNode.prototype.connect
    const start = OscillatorNode.prototype.start
    OscillatorNode.prototype.start = function (when?: number) {
      const gain = gainOf.get(this)
      heard.push({ frequency: this.frequency.value, level: gain ? (levels.get(gain.gain) ?? 0) : 0 })
      return start.call(this, when)
    }
  })
}

type Tone = { frequency: number; level: number }
const heard = (page: Page) => page.evaluate(() => (window as unknown as { heard: Tone[] }).heard.splice(0))

// The beeps of the next tone the desk plays (one tone starts all its beeps
// at once).
async function nextTone(page: Page): Promise<Tone[]> {
  let tone: Tone[] = []
  await expect.poll(async () => (tone = await heard(page)).length).toBeGreaterThan(0)
  return tone
}

test('a tone for a ticket printed, another for none, and a volume the desk keeps', async ({ page }) => {
  station = await new Station().start()
  await station.createEvent()
  for (const bib of ['S001', 'S002']) await station.post('/api/participant/crud', { Bib: bib, Name: `Runner ${bib}` })
  await listen(page)
  await page.goto(`${station.page}#/pickup`)
  await expect(page.getByTestId('bib-input')).toBeFocused()
  const banner = page.getByTestId('banner')

  await scan(page, 'S001')
  await expect(banner).toHaveAttribute('data-outcome', 'printed')
  expect((await nextTone(page)).map((t) => t.frequency)).toEqual([1320])

  await scan(page, 'NOBODY')
  await expect(banner).toHaveAttribute('data-outcome', 'runnerNotFound')
  const refused = await nextTone(page)
  expect(refused.map((t) => t.frequency)).toEqual([330, 262])
  // At the desk's first volume (half), half as loud as it can be.
  for (const t of refused) expect(t.level).toBeCloseTo(0.15, 5)

  // Already picked up: the refusal's tone with the question; declining it
  // plays nothing more.
  await scan(page, 'S001')
  await expect(page.getByTestId('again-dialog')).toBeVisible()
  expect((await nextTone(page)).map((t) => t.frequency)).toEqual([330, 262])
  await page.keyboard.press('Escape')
  await expect(banner).toHaveAttribute('data-outcome', 'declined')
  expect(await heard(page)).toEqual([])

  // Volume 0 (the slider's left end): silence, also after a reload.
  const runway = page.getByTestId('volume').locator('.el-slider__runway')
  const box = (await runway.boundingBox())!
  await page.mouse.click(box.x + 1, box.y + box.height / 2)
  await expect(page.getByTestId('volume').getByRole('slider')).toHaveAttribute('aria-valuenow', '0')
  await page.reload()
  await expect(page.getByTestId('bib-input')).toBeFocused()
  await expect(page.getByTestId('volume').getByRole('slider')).toHaveAttribute('aria-valuenow', '0')
  await scan(page, 'S002')
  await expect(banner).toHaveAttribute('data-outcome', 'printed')
  await scan(page, 'NOBODY')
  await expect(banner).toHaveAttribute('data-outcome', 'runnerNotFound')
  expect(await heard(page)).toEqual([])
})
