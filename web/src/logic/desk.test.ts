import { effectScope } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { storedVolume, storeVolume } from './sound'
import { usePolling } from './usePolling'

describe('usePolling', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('asks at once, then every interval after each answer, until its scope ends', async () => {
    let calls = 0
    let release: (() => void) | null = null
    const scope = effectScope()
    scope.run(() =>
      usePolling(() => {
        calls++
        return new Promise<void>((r) => (release = r))
      }, 5000),
    )
    expect(calls).toBe(1)
    await vi.advanceTimersByTimeAsync(20_000) // a slow answer: no second ask meanwhile
    expect(calls).toBe(1)
    release!()
    await vi.advanceTimersByTimeAsync(4999)
    expect(calls).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(calls).toBe(2)
    release!()
    scope.stop()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(calls).toBe(2)
  })

  it('goes on after a failure, and refresh asks now', async () => {
    let calls = 0
    const scope = effectScope()
    const polling = scope.run(() =>
      usePolling(async () => {
        calls++
        throw new Error('no station')
      }, 5000),
    )!
    await vi.advanceTimersByTimeAsync(5000)
    expect(calls).toBe(2)
    await polling.refresh()
    expect(calls).toBe(3)
    await vi.advanceTimersByTimeAsync(4999)
    expect(calls).toBe(3) // the wait started again at the refresh
    scope.stop()
    await polling.refresh()
    expect(calls).toBe(3)
  })
})

describe('desk volume', () => {
  it.each([
    [null, 0.5],
    ['', 0.5],
    ['0', 0],
    ['0.3', 0.3],
    ['7', 1],
    ['-1', 0],
    ['loud', 0.5],
  ])('stored %j reads as %j', (raw, volume) => {
    expect(storedVolume({ getItem: () => raw })).toBe(volume)
  })

  it('keeps what it is given, within 0 to 1', () => {
    const kept = new Map<string, string>()
    const storage = { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v) }
    for (const [given, read] of [
      [0, 0],
      [0.7, 0.7],
      [3, 1],
    ]) {
      storeVolume(given, storage)
      expect(storedVolume(storage)).toBe(read)
    }
  })
})
