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

describe('counts in words', () => {
  // The catalogues' plural forms as the page uses them.
  it.each([
    ['en', 'participants.total', 1, '1 participant'],
    ['en', 'participants.total', 2, '2 participants'],
    ['en', 'participants.total', 0, '0 participants'],
    ['en', 'participants.matches', 1, '1 match'],
    ['en', 'participants.matches', 12_000, '12000 matches'],
    ['en', 'pickup.status.platformPending', 1, '1 platform notification waits to be sent again.'],
    ['zh', 'participants.total', 1, '共 1 名参赛者'],
    ['zh', 'participants.total', 2, '共 2 名参赛者'],
    ['zh', 'participants.matches', 3, '匹配 3 名'],
  ] as const)('%s %s %d → %s', async (locale, key, n, text) => {
    const { createI18n } = await import('vue-i18n')
    const { default: en } = await import('../i18n/en')
    const { default: zh } = await import('../i18n/zh')
    const i18n = createI18n({ legacy: false, locale, messages: { en, zh } })
    expect(i18n.global.t(key, n)).toBe(text)
  })
})

describe('failures in words', () => {
  // Each kind of failure has its own words in both languages, and the
  // station's status decides the kind, never its text.
  it('names every kind', async () => {
    const { API_ERROR_KINDS } = await import('../api/client')
    const { default: en } = await import('../i18n/en')
    const { default: zh } = await import('../i18n/zh')
    for (const kind of API_ERROR_KINDS) {
      expect(en.errors[kind], kind).toBeTruthy()
      expect(zh.errors[kind], kind).toBeTruthy()
    }
  })
  it.each([
    [403, {}, 'forbidden'],
    [404, {}, 'notFound'],
    [413, { Err: 'body too large' }, 'tooLarge'],
    [500, { Err: 'boom' }, 'stationFault'],
    [200, { Result: false, Err: 'forbidden: whatever it says' }, 'refused'],
    [200, { Result: false, Outcome: 'noEventFile' }, 'noEvent'],
  ] as const)('%d %j → %s', async (status, body, kind) => {
    const { errorKind } = await import('../api/client')
    expect(errorKind(status, body, 'refused')).toBe(kind)
  })
})

describe('names of downloaded files', () => {
  // fetch() gives a header's bytes as Latin-1 characters.
  const bytes = (text: string) => String.fromCharCode(...new TextEncoder().encode(text))
  it.each([
    [null, 'participants_example.xlsx', 'participants_example.xlsx'],
    ['attachment;filename=participants_export.xlsx', 'x.xlsx', 'participants_export.xlsx'],
    [`attachment;filename=${bytes('名单模板.xlsx')}`, 'x.xlsx', '名单模板.xlsx'],
    [`attachment; filename="a b.xlsx"; filename*=UTF-8''%E5%90%8D%E5%8D%95.xlsx`, 'x.xlsx', '名单.xlsx'],
    // The event file comes without its extension.
    ['attachment;filename=Spring Marathon', 'Spring Marathon.zdb', 'Spring Marathon.zdb'],
    // No folders, whatever the header says; nothing usable: the fallback.
    ['attachment;filename="../../etc/passwd.xlsx"', 'x.xlsx', 'passwd.xlsx'],
    ['attachment', 'y.xlsx', 'y.xlsx'],
    ['attachment;filename=""', 'y.xlsx', 'y.xlsx'],
  ])('%j → %s', async (header, fallback, name) => {
    const { fileNameFrom } = await import('./download')
    expect(fileNameFrom(header, fallback)).toBe(name)
  })
})
