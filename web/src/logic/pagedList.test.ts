import { describe, expect, it } from 'vitest'
import { PagedList } from './pagedList'

// A station's page route over `total` numbered rows; answers when told to
// (hold) or at once.
function source(total: number, hold = false) {
  const asked: number[] = []
  const waiting: (() => void)[] = []
  let failing = false
  const fetch = (offset: number, limit: number) => {
    asked.push(offset)
    const rows = Array.from({ length: Math.max(0, Math.min(limit, total - offset)) }, (_, i) => offset + i)
    const answer = () => (failing ? Promise.reject(new Error('station away')) : Promise.resolve({ total, rows }))
    if (!hold) return answer()
    return new Promise<{ total: number; rows: number[] }>((resolve, reject) => waiting.push(() => answer().then(resolve, reject)))
  }
  return {
    asked,
    fetch,
    fail: (on: boolean) => (failing = on),
    // Answers every request asked so far.
    answerAll: async () => {
      while (waiting.length) waiting.shift()!()
      await new Promise((r) => setTimeout(r, 0))
    },
    get open() {
      return waiting.length
    },
  }
}

describe('PagedList', () => {
  it('loads the pages the table shows, each once', async () => {
    const s = source(1000)
    const list = new PagedList<number>(100, s.fetch)
    await list.reset()
    expect(list.total).toBe(1000)
    await Promise.all([list.want(150, 250), list.want(180, 260)])
    expect(s.asked).toEqual([0, 100, 200])
    const rows = list.rows()
    expect(rows).toHaveLength(1000)
    expect(rows[299]).toBe(299)
    expect(rows[300]).toBeUndefined()
    // Past the end (a scroll bar dragged to the bottom overshoots).
    await list.want(990, 2000)
    expect(s.asked).toEqual([0, 100, 200, 900])
  })

  it('gives a slot for every row, placeholders keyed like the rows that replace them', async () => {
    const s = source(12_000)
    const list = new PagedList<number>(200, s.fetch)
    await list.reset()
    const before = list.slots()
    expect(before).toHaveLength(12_000)
    expect(before.every((slot) => slot !== undefined && typeof slot.key === 'string')).toBe(true)
    expect(before[11_999]).toEqual({ key: 'row-11999', index: 11_999, row: undefined })
    await list.want(11_960, 11_999)
    const after = list.slots()
    expect(after[11_999]).toEqual({ key: 'row-11999', index: 11_999, row: 11_999 })
    expect(after.map((slot) => slot.key)).toEqual(before.map((slot) => slot.key))
  })

  it('a scroll bar dragged to the end skips the pages it only passed', async () => {
    const s = source(12_000, true)
    const list = new PagedList<number>(200, s.fetch, 2)
    const first = list.reset()
    await s.answerAll()
    await first
    // The drag passes rows 2,000, 5,000, 8,000 while two pages are on their way.
    const settled = [list.want(2000, 2040), list.want(5000, 5040), list.want(8000, 8040), list.want(11_960, 12_100)]
    expect(s.open).toBe(2)
    while (s.open) await s.answerAll()
    await Promise.all(settled)
    // The two started before the end was reached, then only the end.
    expect(s.asked).toEqual([0, 2000, 5000, 11_800])
    expect(list.has(11_999)).toBe(true)
    expect(list.has(8000)).toBe(false)
  })

  it('a page that failed is asked for again at the next want, not in a loop', async () => {
    const s = source(1000)
    const list = new PagedList<number>(100, s.fetch)
    await list.reset()
    const errors: unknown[] = []
    list.onError = (e) => errors.push(e)
    s.fail(true)
    await list.want(500, 520)
    expect(errors).toHaveLength(1)
    expect(s.asked).toEqual([0, 500])
    s.fail(false)
    await list.want(500, 520)
    expect(list.rows()[510]).toBe(510)
    expect(s.asked).toEqual([0, 500, 500])
  })

  it('drops a page of an older search that arrives late', async () => {
    let answer!: (v: { total: number; rows: string[] }) => void
    let calls = 0
    const list = new PagedList<string>(10, async () => {
      calls++
      if (calls === 1) return new Promise((r) => (answer = r))
      return { total: 1, rows: ['new'] }
    })
    const old = list.reset()
    await list.reset()
    answer({ total: 50, rows: ['old'] })
    await old
    expect(list.total).toBe(1)
    expect(list.rows()).toEqual(['new'])
  })
})
