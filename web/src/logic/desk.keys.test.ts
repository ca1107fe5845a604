import { describe, expect, it } from 'vitest'
import { deskKeyAction, type KeyFacts } from './deskKeys'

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
