import { describe, expect, it } from 'vitest'
import type { PickUp } from '../api/types'
import { deskKeyAction, type KeyFacts } from './deskKeys'
import { latestPickUps } from './latestPickUps'

describe('desk keys', () => {
  const facts = (key: string, target: KeyFacts['target'], more: Partial<KeyFacts> = {}): KeyFacts => ({
    key,
    target,
    modifier: false,
    composing: false,
    question: false,
    ...more,
  })
  it.each([
    // The field: Enter ends a scan, Tab leaves like anywhere.
    [facts('Enter', 'field'), 'take'],
    [facts('A', 'field'), 'typed'],
    [facts('Backspace', 'field'), 'typed'],
    [facts('Tab', 'field'), 'leave'],
    [facts('Escape', 'field', { question: true }), 'decline'],
    [facts('Escape', 'field'), 'leave'],
    // Nowhere (page just opened, a click on the card): a scan still arrives.
    [facts('7', 'nowhere'), 'redirect'],
    [facts('Enter', 'nowhere'), 'take'],
    [facts('Tab', 'nowhere'), 'leave'],
    // A control reached by keyboard keeps its keys: the menu's Enter, the
    // language switch's arrows, a button's Space.
    [facts('Enter', 'control'), 'leave'],
    [facts(' ', 'control'), 'leave'],
    [facts('ArrowRight', 'control'), 'leave'],
    [facts('a', 'control'), 'leave'],
    [facts('Escape', 'control', { question: true }), 'decline'],
    // Another text field, shortcuts, an input method at work.
    [facts('Enter', 'editable'), 'leave'],
    [facts('c', 'field', { modifier: true }), 'leave'],
    [facts('Enter', 'field', { composing: true }), 'leave'],
  ] as const)('%j → %s', (k, action) => expect(deskKeyAction(k)).toBe(action))
})

describe('latest pick-ups', () => {
  const pickUp = (Bib: string, Station: string, PrintTime: string) => ({ Bib, Station, PrintTime }) as PickUp
  it('keeps this station only, newest first, at most the count', () => {
    const records = [
      pickUp('A1', 'Desk 1', '2026-04-18 07:00:00'),
      pickUp('A2', 'Desk 2', '2026-04-18 07:00:01'),
      pickUp('A3', 'Desk 1', '2026-04-18 07:00:05'),
      // merged late from a restore: older print time, later record
      pickUp('A4', 'Desk 1', '2026-04-18 06:59:00'),
      pickUp('A5', 'Desk 1', '2026-04-18 07:00:05'),
    ]
    expect(latestPickUps(records, 'Desk 1').map((p) => p.Bib)).toEqual(['A5', 'A3', 'A1', 'A4'])
    expect(latestPickUps(records, 'Desk 1', 2).map((p) => p.Bib)).toEqual(['A5', 'A3'])
    expect(latestPickUps(records, 'Desk 3')).toEqual([])
    const many = Array.from({ length: 50 }, (_, i) => pickUp(`B${i}`, 'Desk 1', `2026-04-18 08:${String(i).padStart(2, '0')}:00`))
    expect(latestPickUps(many, 'Desk 1').map((p) => p.Bib)).toEqual(Array.from({ length: 20 }, (_, i) => `B${49 - i}`))
  })
})
