import { describe, expect, it } from 'vitest'
import { OneAtATime, judgePrint, normalizeBib, recorded, tone } from './pickup'

describe('normalizeBib', () => {
  it.each([
    [' a001 ', 'A001'],
    ['a 0 0 1', 'A001'],
    ['\tb12\n', 'B12'],
    ['   ', ''],
  ])('%j → %j', (raw, bib) => expect(normalizeBib(raw)).toBe(bib))
})

describe('judgePrint', () => {
  it.each([
    [200, { Result: true }, 'printed'],
    [200, { Err: 'record not found' }, 'noRunner'],
    [200, { Result: false, Err: 'record not found: no participant has the bib "X"' }, 'noRunner'],
    [200, { Result: false, Err: '未签署免责声明' }, 'notSigned'],
    [200, { Result: false, Err: '该团队有人未签署免责声明' }, 'notSigned'],
    [200, { Result: false, Err: 'Rovaly计时赛事ID未设置' }, 'settingsMissing'],
    [200, { Result: false, Err: '可能未联网' }, 'platformUnreachable'],
    [200, { Result: false, Err: '请求失败，状态码：Not Found' }, 'platformUnreachable'],
    [200, {}, 'platformUnreachable'],
    [200, { Result: false, Err: '更新领物统计失败' }, 'printedPlatformNotTold'],
    [200, { Result: false, Err: '解析API响应失败' }, 'printedPlatformNotTold'],
    [200, { Err: '主分机未在同一局域网，主分机数据不同步，请连接正确的WLAN！' }, 'printedHostUnreachable'],
    [500, { error: 'connection refused' }, 'printedHostUnreachable'],
    [404, { error: 'API returned a non-OK status: 404' }, 'printedHostUnreachable'],
    [500, { Err: 'no such table: settings' }, 'failed'],
  ] as const)('%i %j → %s', (status, body, outcome) => {
    expect(judgePrint(status, body as Record<string, unknown>).outcome).toBe(outcome)
  })

  it('tells good news, warnings and stops apart', () => {
    expect(tone('printed')).toBe('success')
    expect(tone('printedHostUnreachable')).toBe('warning')
    expect(tone('printerFailed')).toBe('warning')
    expect(tone('notSigned')).toBe('error')
    expect(recorded('printerFailed')).toBe(true)
    expect(recorded('noRunner')).toBe(false)
  })
})

describe('OneAtATime', () => {
  it('drops a second run while one runs and the same key just after', async () => {
    let now = 1000
    const guard = new OneAtATime(800, () => now)
    let release!: () => void
    let runs = 0
    const first = guard.run('A001', () => {
      runs++
      return new Promise<void>((r) => (release = r))
    })
    expect(guard.running).toBe(true)
    expect(await guard.run('A002', async () => runs++)).toBeUndefined()
    release()
    await first
    now += 100
    expect(await guard.run('A001', async () => runs++)).toBeUndefined() // scanner's double Enter
    expect(await guard.run('A002', async () => runs++)).toBe(1) // another runner at once
    now += 900
    expect(await guard.run('A002', async () => runs++)).toBe(2) // the same one, later, deliberately
    expect(runs).toBe(3)
  })

  it('is free again after a failing run', async () => {
    const guard = new OneAtATime(0, () => 0)
    await expect(guard.run('x', async () => Promise.reject(new Error('boom')))).rejects.toThrow('boom')
    expect(guard.running).toBe(false)
  })
})
