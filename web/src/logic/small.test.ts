import { describe, expect, it } from 'vitest'
import { firstJsonObject } from '../api/client'
import { isHost, isIPv4, parseEventSettings } from './eventSettings'
import { initialLocale } from './locale'
import { hexCommand, readerLabel } from './readers'

describe('event settings', () => {
  it.each([
    ['', { IP: '127.0.0.1', Signed: false, TimingID: '' }],
    ['not json', { IP: '127.0.0.1' }],
    ['{"IP":"192.168.1.20","Signed":true,"TimingID":"88","Theme":"dark"}', { IP: '192.168.1.20', Signed: true, TimingID: '88', Theme: 'dark' }],
    ['{"IP":5,"Signed":"true"}', { IP: '127.0.0.1', Signed: false }],
  ])('%j', (value, expected) => expect(parseEventSettings(value)).toMatchObject(expected))

  it('knows the host and real addresses', () => {
    expect(isHost(parseEventSettings('{"IP":" 127.0.0.1 "}'))).toBe(true)
    expect(isHost(parseEventSettings('{"IP":"10.0.0.2"}'))).toBe(false)
    for (const ok of ['127.0.0.1', '192.168.1.20']) expect(isIPv4(ok)).toBe(true)
    for (const bad of ['', '192.168.1', '256.1.1.1', 'host', '1.2.3.4.5']) expect(isIPv4(bad)).toBe(false)
  })
})

describe('locale', () => {
  it.each([
    ['en', ['zh-CN'], 'en'],
    [null, ['zh-TW', 'en'], 'zh'],
    [null, ['de-DE', 'en-GB'], 'en'],
    [null, ['fr'], 'en'],
    ['xx', ['zh'], 'zh'],
  ] as const)('stored %j, browser %j → %s', (stored, browser, locale) => {
    expect(initialLocale(stored, browser)).toBe(locale)
  })
})

describe('readers', () => {
  it.each([
    ['0a1b', '0A1B'],
    ['FE 04 12 1A', 'FE04121A'],
    ['abc', null],
    ['zz', null],
    ['', null],
  ])('%j → %j', (text, command) => expect(hexCommand(text)).toBe(command))
  it('names the four types', () => {
    expect(readerLabel('desktopReaderD', '4')).toBe('D')
    expect(readerLabel('desktopReaderC', '4')).toBe('')
  })
})

describe('firstJsonObject', () => {
  it.each([
    ['{"Result":true}{"Result":false}', '{"Result":true}'],
    ['{"a":"}{"}{"b":1}', '{"a":"}{"}'],
    ['{"a":"\\"}"}x', '{"a":"\\"}"}'],
    ['[1,[2]]', '[1,[2]]'],
  ])('%j', (text, first) => expect(firstJsonObject(text)).toBe(first))
})

describe('catalogues', () => {
  // Every text the operator sees exists in both languages.
  it('Chinese and English have the same keys', async () => {
    const { default: en } = await import('../i18n/en')
    const { default: zh } = await import('../i18n/zh')
    const keys = (o: object, prefix = ''): string[] =>
      Object.entries(o).flatMap(([k, v]) => (typeof v === 'object' && v ? keys(v as object, `${prefix}${k}.`) : [`${prefix}${k}`]))
    expect(keys(zh).sort()).toEqual(keys(en).sort())
  })
})
