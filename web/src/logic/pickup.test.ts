import { createI18n } from 'vue-i18n'
import { describe, expect, it } from 'vitest'
import en from '../i18n/en'
import zh from '../i18n/zh'
import {
  ALL_OUTCOMES,
  OUTCOME_RULES,
  STATION_OUTCOMES,
  bannerKey,
  noteKey,
  normalizeBib,
  readPrintAnswer,
  shortKey,
  type DeskOutcome,
} from './pickup'

describe('normalizeBib', () => {
  it.each([
    [' a001 ', 'A001'],
    ['a 0 0 1', 'A001'],
    ['\tb12\n', 'B12'],
    ['   ', ''],
  ])('%j → %j', (raw, bib) => expect(normalizeBib(raw)).toBe(bib))
})

describe('readPrintAnswer', () => {
  it.each([
    [200, { Outcome: 'printed', Result: true, Err: '', Bib: 'A001' }, 'printed', ''],
    [200, { Outcome: 'printedHostNotTold', Result: true, Err: 'connection refused' }, 'printedHostNotTold', 'connection refused'],
    [200, { Outcome: 'printedPlatformNotTold', Result: true, Err: 'HTTP 502' }, 'printedPlatformNotTold', 'HTTP 502'],
    [200, { Outcome: 'waiverUnsigned', Result: false, Err: '未签署免责声明' }, 'waiverUnsigned', '未签署免责声明'],
    [200, { Outcome: 'printerFailed', Result: false, Err: 'exit status 3' }, 'printerFailed', 'exit status 3'],
    [200, { Outcome: 'noEventFile', Result: false, Err: 'database not connected' }, 'noEventFile', 'database not connected'],
    [500, { Outcome: 'hostUnknown', Result: false, Err: 'bad address' }, 'hostUnknown', 'bad address'],
    // The words never decide: a known text under another outcome stays that outcome.
    [200, { Outcome: 'runnerNotFound', Result: false, Err: '未签署免责声明' }, 'runnerNotFound', '未签署免责声明'],
    // Without a known outcome, only "Result": true counts as printed ...
    [200, { Result: true }, 'printed', ''],
    [200, { Outcome: 'somethingNew', Result: true }, 'printed', ''],
    // ... and anything else is unknown, never "not printed".
    [200, { Outcome: 'somethingNew', Result: false, Err: 'x' }, 'unknown', 'x'],
    [200, {}, 'unknown', ''],
    [502, { error: 'bad gateway' }, 'unknown', 'bad gateway'],
    [500, {}, 'unknown', 'HTTP 500'],
    [200, { Outcome: 42, Result: false }, 'unknown', ''],
  ] as const)('%i %j → %s', (status, body, outcome, detail) => {
    const read = readPrintAnswer(status, body as Record<string, unknown>)
    expect(read.outcome).toBe(outcome)
    expect(read.detail).toBe(detail)
  })

  it('keeps who handed the kit out and when', () => {
    const read = readPrintAnswer(200, { Outcome: 'alreadyPickedUp', Result: false, PickedUpBy: 'Desk 2', PickedUpAt: '2026-12-18 10:00:00' })
    expect(read).toMatchObject({ outcome: 'alreadyPickedUp', pickedUpBy: 'Desk 2', pickedUpAt: '2026-12-18 10:00:00' })
    expect(readPrintAnswer(200, { Outcome: 'alreadyPickedUp', PickedUpBy: null })).toMatchObject({ pickedUpBy: '', pickedUpAt: '' })
  })
})

describe('outcome rules', () => {
  // How each outcome shows: banner kind, whether the kit counts as printed,
  // the tone, and whether a note goes under the banner.
  it.each([
    ['printed', 'success', true, 'printed', false],
    ['printedHostNotTold', 'success', true, 'printed', true],
    ['printedPlatformNotTold', 'success', true, 'printed', true],
    ['alreadyPickedUp', 'warning', false, 'refused', false],
    ['waiverUnsigned', 'error', false, 'refused', false],
    ['runnerNotFound', 'error', false, 'refused', false],
    ['printerFailed', 'error', false, 'refused', false],
    ['noEventFile', 'error', false, 'refused', false],
    ['noTimingEvent', 'error', false, 'refused', false],
    ['platformUnreachable', 'error', false, 'refused', false],
    ['platformRefused', 'error', false, 'refused', false],
    ['notRecorded', 'error', false, 'refused', false],
    ['hostUnknown', 'error', false, 'refused', false],
    ['notPaired', 'error', false, 'refused', false],
    ['unreachable', 'error', false, 'refused', false],
    ['unknown', 'warning', false, 'refused', false],
    ['declined', 'warning', false, null, false],
  ] as const)('%s', (outcome, kind, printed, sound, note) => {
    expect(OUTCOME_RULES[outcome]).toEqual({ kind, printed, sound, note })
    expect(bannerKey(outcome)).toBe(`pickup.outcome.${outcome}`)
    expect(shortKey(outcome)).toBe(`pickup.short.${outcome}`)
    expect(noteKey(outcome)).toBe(note ? `pickup.note.${outcome}` : null)
  })

  it('covers every outcome, and the station ones are all in the table', () => {
    expect(Object.keys(OUTCOME_RULES).sort()).toEqual([...ALL_OUTCOMES].sort())
    expect(STATION_OUTCOMES).toHaveLength(14)
  })

  it('a kit printed and recorded is never shown as a stop', () => {
    for (const o of ALL_OUTCOMES) if (OUTCOME_RULES[o].printed) expect(OUTCOME_RULES[o].kind).toBe('success')
  })

  const i18n = createI18n({ legacy: false, locale: 'en', fallbackLocale: 'xx', messages: { en, zh }, missingWarn: false, fallbackWarn: false })
  const t = i18n.global.t
  const values = { bib: 'A001', name: 'Li Lei', station: 'Desk 2', time: '2026-12-18 10:00:00', detail: 'x', n: 3 }

  describe.each(['en', 'zh'] as const)('%s catalogue', (locale) => {
    it.each([...ALL_OUTCOMES])('%s has a banner, a short label and its note', (outcome: DeskOutcome) => {
      i18n.global.locale.value = locale
      for (const key of [bannerKey(outcome), shortKey(outcome), noteKey(outcome)].filter((k): k is string => !!k)) {
        expect(i18n.global.te(key, locale), key).toBe(true)
        const text = t(key, values)
        expect(text).not.toBe(key)
        expect(text).not.toMatch(/[{}]/)
      }
      if (outcome === 'alreadyPickedUp') expect(t(bannerKey(outcome), values)).toContain('Desk 2')
    })
  })
})
