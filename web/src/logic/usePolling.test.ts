import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { usePolling } from './usePolling'

describe('usePolling', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('asks at once, again after each answer, and never after its view ends', async () => {
    let asked = 0
    let answer: (() => void) | undefined
    const scope = effectScope()
    scope.run(() =>
      usePolling(
        () =>
          new Promise<void>((resolve) => {
            asked++
            answer = resolve
          }),
        1000,
      ),
    )
    expect(asked).toBe(1)
    // Never two at a time: no turn while the answer is out.
    await vi.advanceTimersByTimeAsync(5000)
    expect(asked).toBe(1)
    answer!()
    await vi.advanceTimersByTimeAsync(999)
    expect(asked).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(asked).toBe(2)
    // The view goes while an answer is out: the answer comes, nothing more.
    scope.stop()
    answer!()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(asked).toBe(2)
  })

  it('a failing turn is tried again at the next, and refresh asks now', async () => {
    const turns: string[] = []
    let fail = true
    const scope = effectScope()
    const polling = scope.run(() =>
      usePolling(async () => {
        turns.push(fail ? 'failed' : 'ok')
        if (fail) throw new Error('station away')
      }, 1000),
    )!
    await vi.advanceTimersByTimeAsync(0)
    fail = false
    await vi.advanceTimersByTimeAsync(1000)
    expect(turns).toEqual(['failed', 'ok'])
    await polling.refresh()
    expect(turns).toEqual(['failed', 'ok', 'ok'])
    // The wait starts again from the refresh's end.
    await vi.advanceTimersByTimeAsync(999)
    expect(turns).toHaveLength(3)
    // Once the view has gone, not even a refresh asks.
    scope.stop()
    await polling.refresh()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(turns).toHaveLength(3)
  })
})
