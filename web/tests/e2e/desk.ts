// What an operator does at the pick-up desk in the browser tests.
import type { Page } from '@playwright/test'

// A scan as a barcode scanner sends it: the text typed into the focused
// field, `delay` ms between keys, then Enter.
export async function scan(page: Page, text: string, delay = 0) {
  await page.keyboard.type(text, { delay })
  await page.keyboard.press('Enter')
}
